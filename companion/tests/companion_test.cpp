/*
 * Tests the message table, the parsers of the checker's output, the child runner and the file
 * functions. The parsers get literal output and their findings are compared field by field, while
 * the runner starts real shell commands and the file functions meet real links, pipes and folders
 * in temporary directories. It needs a POSIX shell and a mounted /proc; the one test that runs the
 * checker itself is skipped unless ZORVET is set. Tests of calls that could block set an alarm, a
 * timer that belongs to the whole process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "companion/findings.hpp"
#include "companion/infofile.hpp"
#include "companion/process.hpp"
#include "companion/safefile.hpp"

namespace zorvet {
namespace {

// The second line of each table example is output of the checker; "<br>"
// separates the lines, backticks quote them.
std::string example_output(const Message& m) {
    std::string ex = m.example;
    size_t br = ex.find("<br>");
    if (br == std::string::npos) return "";
    // The 4 is the length of "<br>".
    std::string out = ex.substr(br + 4);
    // Double backticks quote text that holds a backtick itself. Two characters go at each end: of
    // the six in "``ab``", substr(2, 2) leaves "ab".
    if (out.rfind("``", 0) == 0) return out.substr(2, out.size() - 4);
    return out.substr(1, out.size() - 2);
}

TEST(MessageTable, IdsAreUniqueAndEveryFindingHasAnExplanation) {
    // Without a lower bound an empty table would pass, as the loop would check nothing.
    ASSERT_GE(messages().size(), 39u);
    std::set<std::string> ids;
    for (const Message& m : messages()) {
        // insert gives false in second for an id that is already in the set, so a repeated id
        // fails under its own name.
        EXPECT_TRUE(ids.insert(m.id).second) << m.id;
        // Lower-case words joined by single hyphens.
        bool well_formed =
            !m.id.empty() && m.id.front() != '-' && m.id.back() != '-' &&
            m.id.find("--") == std::string::npos &&
            m.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
        EXPECT_TRUE(well_formed) << m.id;
        EXPECT_FALSE(m.explanation.empty()) << m.id;
    }
}

// Ties the table to the parser: an example reworded on one side only no longer leads back to its
// own id.
TEST(ParseFindings, EveryExampleOfTheTableIsReadBackAsItsOwnMessage) {
    int checked = 0;
    for (const Message& m : messages()) {
        if (m.group != MessageGroup::finding || m.id == "internal-error") continue;
        // The quoted example has no line end, while the checker's output lines do.
        std::string out = example_output(m) + "\n";
        std::vector<Finding> f = parse_findings(out, {"f.tex"});
        ASSERT_EQ(f.size(), 1u) << out;
        ASSERT_NE(f[0].message, nullptr) << out;
        EXPECT_EQ(f[0].message->id, m.id) << out;
        EXPECT_EQ(f[0].type, m.type) << out;
        ++checked;
    }
    // The exact count shows that examples were not skipped unnoticed. It has to change when a
    // finding with an example is added to the table or taken out.
    EXPECT_EQ(checked, 26);
}

TEST(ParseFindings, ReadsFilesInOrderAndALineFeedTokenOverTwoLines) {
    std::string out =
        "a b.tex:3: Warning: bad token \xc3\n"
        "\n"
        "a b.tex:4: >>>> stack overflow\n"
        "a:1:2.tex:12: Error: unmatched {\n"
        "There are 2 errors in total\n";
    std::vector<Finding> f = parse_findings(out, {"a b.tex", "a:1:2.tex"});
    // The closing line with the total is no finding.
    ASSERT_EQ(f.size(), 3u);
    // file is an index into the list of names given to the parser.
    EXPECT_EQ(f[0].file, 0u);
    EXPECT_EQ(f[0].line, 3);
    EXPECT_EQ(f[0].text, "bad token \xc3\n");
    EXPECT_EQ(f[0].message->id, "bad-token");
    // The ">>>>" form carries neither "Error" nor "Warning", so its type stays empty.
    EXPECT_EQ(f[1].type, "");
    EXPECT_EQ(f[1].message->id, "stack-overflow");
    EXPECT_EQ(f[2].file, 1u);
    EXPECT_EQ(f[2].line, 12);
    EXPECT_EQ(f[2].message->id, "unmatched");
}

TEST(ParseFindings, ANameWithALineFeedIsReadAcrossIt) {
    std::string out =
        "a\nb.tex:1: Warning: bad token \n"
        "\n"
        "a\nb.tex:2: Error: unmatched {\n"
        "b.tex:3: Error: unmatched {\n"
        "There are 2 errors in total\n";
    std::vector<Finding> f = parse_findings(out, {"a\nb.tex"});
    // "b.tex:3:" is only the tail of the known name, without its first half, so that line yields
    // no finding.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].line, 1);
    EXPECT_EQ(f[0].text, "bad token \n");
    EXPECT_EQ(f[1].line, 2);
    EXPECT_EQ(f[1].message->id, "unmatched");
}

TEST(ParseInfoFaults, KeepsEachFaultOnceAndIgnoresOtherLines) {
    std::string err =
        ".zorvet:2: unknown key `mathpars' in info file\n"
        "zorvet: cannot open file `x'; file skipped\n"
        ".zorvet:2: unknown key `mathpars' in info file\n"
        ".zorvet:0: info file .zorvet too large; tail ignored in info file\n";
    std::vector<Finding> f = parse_info_faults(err);
    // Four lines give two findings: the repeated one counts once, and the one that starts with
    // "zorvet:" is no fault of an info file.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].line, 2);
    EXPECT_EQ(f[0].message->id, "info-unknown-key");
    EXPECT_EQ(f[1].line, 0);
    EXPECT_EQ(f[1].message->id, "info-too-large");
}

TEST(RunChild, PassesInputFolderAndArgumentsAsTheyAre) {
    ChildRequest r;
    // After the script, "sh" becomes $0 and the last argument $1. It must come back with "$HOME"
    // unexpanded, which shows that no extra shell read it on the way.
    r.argv = {"sh", "-c", "pwd; cat; echo \"$1\" >&2; exit 3", "sh", "-x $HOME"};
    r.folder = "/";
    // More than a pipe holds by default on Linux (65536 bytes). cat writes while it still reads,
    // so a runner that sent all the input before reading any output would block for good.
    r.input = std::string(200000, 'x');
    ChildResult c = run_child(r);
    EXPECT_EQ(c.status, 3);
    // The leading "/" is what pwd printed, the proof that the folder was entered.
    EXPECT_EQ(c.out, "/\n" + std::string(200000, 'x'));
    EXPECT_EQ(c.err, "-x $HOME\n");
}

TEST(RunChild, StopsAChildThatRunsTooLong) {
    ChildRequest r;
    r.argv = {"sleep", "10"};
    r.timeout_ms = 100;
    ChildResult c = run_child(r);
    EXPECT_TRUE(c.timed_out);
    EXPECT_EQ(c.signal, SIGKILL);
}

// Whether the process is gone (or a zombie about to be reaped by init),
// within 30 s.
bool gone(const std::string& pid) {
    // 3000 tries with pauses of 10000 microseconds make the 30 s.
    for (int tries = 0; tries < 3000; ++tries) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        // The stat file vanishes with the process, so a failed read means that it is gone.
        if (!std::getline(stat, line)) return true;
        // The state letter follows the command name in parentheses. That name may hold a ")"
        // itself, so the last one counts: in "7 (a) b) Z 1" the state is two characters after it.
        size_t paren = line.rfind(')');
        if (paren != std::string::npos && line.substr(paren + 2, 1) == "Z") return true;
        usleep(10000);
    }
    return false;
}

TEST(RunChild, LeavesNoProcessOfItsGroupBehind) {
    // The limits leave a loaded machine time to start the shell and its child.
    struct Case {
        const char* what;
        const char* script;  // prints the id of a process it leaves running
        int timeout_ms;
        bool timed_out;
    } cases[] = {
        {"stopped by the limit", "sleep 30 & echo $!; wait", 3000, true},
        {"ended, its child holding the output", "sleep 30 & echo $!", 0, false},
        {"ended, its child in the background", "sleep 30 >/dev/null 2>&1 & echo $!", 0, false},
        {"outputs closed, still running", "sleep 30 & echo $!; exec >&- 2>&-; wait", 3000, true},
    };
    for (const Case& c : cases) {
        ChildRequest r;
        r.argv = {"sh", "-c", c.script};
        r.timeout_ms = c.timeout_ms;
        ChildResult got = run_child(r);
        EXPECT_EQ(got.timed_out, c.timed_out) << c.what;
        // The first output line is the process id that the script echoed.
        std::string pid = got.out.substr(0, got.out.find('\n'));
        ASSERT_FALSE(pid.empty()) << c.what;
        EXPECT_TRUE(gone(pid)) << c.what << ": process " << pid << " was left running";
        // A failed case must not leave its sleeper running behind the tests.
        if (!gone(pid)) kill(std::stoi(pid), SIGKILL);
    }
}

TEST(RunChild, KeepsOnlyWhatIsAskedOfAFlood) {
    ChildRequest r;
    // The ":" after yes keeps a shell from replacing itself with yes, so the flood comes from a
    // grandchild.
    r.argv = {"sh", "-c", "yes; :"};
    r.timeout_ms = 2000;  // time for the shell to start on a loaded machine
    r.max_out = 1000;
    ChildResult c = run_child(r);
    std::string want;
    // 500 times the two bytes "y\n" make the 1000 bytes of max_out.
    for (int i = 0; i < 500; ++i) want += "y\n";
    EXPECT_EQ(c.out, want);
    EXPECT_TRUE(c.out_cut);
    // A full buffer does not end the run: the child goes on until the time limit.
    EXPECT_TRUE(c.timed_out);
    size_t streamed = 0;
    // With nothing to be kept, the bytes still reach on_out while out stays empty.
    r.max_out = 0;
    r.on_out = [&](std::string_view bytes) { streamed += bytes.size(); };
    c = run_child(r);
    EXPECT_GT(streamed, 1000u);
    EXPECT_TRUE(c.out.empty());
}

TEST(RunChild, SaysWhyAProgramCannotRun) {
    ChildRequest r;
    r.argv = {"/nonexistent/zorvet"};
    ChildResult c = run_child(r);
    EXPECT_TRUE(c.not_started);
    EXPECT_NE(c.error.find("No such file"), std::string::npos) << c.error;
    // This program exists, so the folder alone can be the cause of the failure.
    r.argv = {"true"};
    r.folder = "/nonexistent";
    c = run_child(r);
    EXPECT_TRUE(c.not_started);
    EXPECT_NE(c.error.find("cannot enter folder"), std::string::npos) << c.error;
}

TEST(RunChild, TheRealCheckerOnStandardInput) {
    const char* zorvet = std::getenv("ZORVET");
    if (!zorvet) GTEST_SKIP() << "ZORVET names the checker under test";
    ChildRequest r;
    r.argv = {zorvet};
    r.input = "x^2 {\n";
    ChildResult c = run_child(r);
    EXPECT_EQ(c.status, 1);
    // The checker reports its standard input under this name, so the parser has to be given the
    // same one.
    std::vector<Finding> f = parse_findings(c.out, {"standard input"});
    ASSERT_EQ(f.size(), 2u) << c.out;
    EXPECT_EQ(f[0].message->id, "unmatched");
    EXPECT_EQ(f[1].message->id, "outside-math");
}

// A private folder, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        // mkdtemp writes the chosen name over the X's, so it needs an array of its own, not a
        // literal. On failure path stays empty, which the tests assert against first.
        char name[] = "/tmp/zorvet-companion-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    // A copy of a Folder would remove the same directory when it ends, so hand it on by reference.
    ~Folder() {
        std::string rm = "rm -rf '" + path + "'";
        if (!path.empty() && std::system(rm.c_str()) != 0) std::perror("rm");
    }
    // The path comes back even if the file could not be written; the failure then shows in the
    // checks that use it.
    std::string put(const std::string& name, const std::string& bytes) const {
        std::string p = path + "/" + name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    // Drops the status and the reason: a missing file reads as empty, just like an empty one.
    std::string read(const std::string& name) const {
        std::string bytes, why;
        read_regular_file(path + "/" + name, 1 << 20, bytes, why);
        return bytes;
    }
};

TEST(ReadRegularFile, OnlyRegularFilesAndAtMostTheSizeAsked) {
    Folder f;
    ASSERT_FALSE(f.path.empty());
    f.put("small", "abc");
    f.put("big", std::string(100, 'x'));
    ASSERT_EQ(mkfifo((f.path + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (f.path + "/zero").c_str()), 0);
    // A relative target is resolved from the link's own folder, not from the current one.
    ASSERT_EQ(symlink("small", (f.path + "/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (f.path + "/dangling").c_str()), 0);
    // A read that blocks or runs on ends the test instead of hanging it.
    alarm(20);
    struct Case {
        const char* name;
        FileStatus status;
        std::string bytes;
    } cases[] = {
        {"small", FileStatus::ok, "abc"},      {"big", FileStatus::too_large, std::string(10, 'x')},
        {"fifo", FileStatus::not_regular, ""}, {"zero", FileStatus::not_regular, ""},
        {"link", FileStatus::ok, "abc"},  // read through: only writes keep off links
        {"dangling", FileStatus::missing, ""}, {"none", FileStatus::missing, ""},
        {".", FileStatus::not_regular, ""},
    };
    for (const Case& c : cases) {
        // The old content shows whether a failed read clears bytes.
        std::string bytes = "old", why;
        // The limit of 10 lets "small" through, while "big" with its 100 bytes gives its first ten
        // and too_large.
        EXPECT_EQ(read_regular_file(f.path + "/" + c.name, 10, bytes, why), c.status) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        // A missing file is an ordinary answer and needs no reason; the other refusals must give
        // one.
        EXPECT_EQ(why.empty(), c.status == FileStatus::ok || c.status == FileStatus::missing)
            << c.name << ": " << why;
    }
    // A pipe that no one writes to, as a document's standard input may be.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::string bytes, why;
    // The write end is still open, so a read would wait for data instead of meeting the end of the
    // file.
    EXPECT_EQ(read_regular_file("/proc/self/fd/" + std::to_string(pipe_fds[0]), 10, bytes, why),
              FileStatus::not_regular);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    alarm(0);
}

TEST(OpenForAppend, MakesOrAppendsARegularFileButNeverThroughALink) {
    Folder f;
    ASSERT_FALSE(f.path.empty());
    // The links lead to this second folder, where a write that went through one of them would be
    // seen at the end.
    Folder elsewhere;
    std::string target = elsewhere.put("target", "kept\n");
    f.put("plain", "a\n");
    ASSERT_EQ(symlink(target.c_str(), (f.path + "/to-file").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere.path + "/made").c_str(), (f.path + "/dangling").c_str()), 0);
    // A hard link looks like any regular file; only its link count, here 2, tells that the bytes
    // have another name too.
    ASSERT_EQ(link(target.c_str(), (f.path + "/hard").c_str()), 0);
    // Opening a FIFO for writing blocks as long as it has no reader, one reason for the alarm
    // below.
    ASSERT_EQ(mkfifo((f.path + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((f.path + "/dir").c_str(), 0755), 0);
    alarm(20);
    struct Case {
        const char* name;
        bool opened;
        std::string after;  // the file's bytes after appending "b\n"
    } cases[] = {
        {"new", true, "b\n"},    {"plain", true, "a\nb\n"}, {"to-file", false, ""},
        {"dangling", false, ""}, {"hard", false, ""},       {"fifo", false, ""},
        {"dir", false, ""},
    };
    for (const Case& c : cases) {
        std::string why;
        int fd = open_for_append(f.path, c.name, why);
        EXPECT_EQ(fd >= 0, c.opened) << c.name << ": " << why;
        EXPECT_EQ(why.empty(), c.opened) << c.name;
        if (fd < 0) continue;
        EXPECT_TRUE(write_all(fd, "b\n"));
        close(fd);
        EXPECT_EQ(f.read(c.name), c.after) << c.name;
    }
    // A timer left running would kill a later test.
    alarm(0);
    EXPECT_EQ(elsewhere.read("target"), "kept\n");
    // Creating a file through the dangling link would have made this one.
    EXPECT_EQ(access((elsewhere.path + "/made").c_str(), F_OK), -1);
}

TEST(NormalPath, DotsAndRepeatedSlashesGo) {
    struct Case {
        const char* path;
        const char* normal;
    } cases[] = {
        {"/a/b/c.tex", "/a/b/c.tex"}, {"/a/sub/../c.tex", "/a/c.tex"}, {"/a/./b//c/", "/a/b/c"},
        {"/../../etc/x", "/etc/x"},   {"/a/b/../../..", "/"},          {"/", "/"},
        {"/a/..b/c", "/a/..b/c"},
    };
    // ".." at the root stays there, so "/a/b/../../.." ends as "/", while "..b" is a name like any
    // other.
    for (const Case& c : cases) EXPECT_EQ(normal_path(c.path), c.normal) << c.path;
}

}  // namespace
}  // namespace zorvet
