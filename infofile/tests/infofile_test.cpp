/*
 * Checks how an info file is put together, from the names a document loads to the text the program
 * prints. The early tests call loaded_packages and assemble_info_file directly and search the
 * returned text line by line. Later ones write texts to a temporary folder as .zorvet and run the
 * checker there, taking silence on standard error as proof that each line was understood. The last
 * test runs the infofile program as a child process and compares its output with the in-process
 * result. The environment variable ZORVET must name the checker, while ZORVET_INFOFILE and
 * ZORVET_SOURCE_DIR are macros set at compile time.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "companion/process.hpp"
#include "infofile/packages.hpp"

namespace zorvet {
namespace {

using Names = std::vector<std::string>;

// The comparison with names is exact, so order and the dropping of repeats are tested along with
// the names themselves.
struct LoadCase {
    const char* text;
    Names names;
};

TEST(LoadedPackages, FindsWhatTheLoadingCommandsName) {
    // In the nested option case, the bracket inside the braces must not end the option, so x is
    // still found. An option or a brace that is never closed must yield no name at all.
    const LoadCase cases[] = {
        {R"(\usepackage{amsmath})", {"amsmath"}},
        {"\\usepackage[utf8]{inputenc}\n\\usepackage{a, b,\n  c}", {"inputenc", "a", "b", "c"}},
        {"\\usepackage\n  [x=1]\n  {tikz}", {"tikz"}},
        {R"(\usepackage[a={[b]}]{x})", {"x"}},
        {R"(\documentclass[11pt]{beamer}\RequirePackage{y}\LoadClass{article})",
         {"beamer", "y", "article"}},
        {R"(\usepackage{amsmath}\usepackage{amsmath,amsthm})", {"amsmath", "amsthm"}},
        // Comments, and a percent sign that is text.
        {"% \\usepackage{tikz}\n\\usepackage{a,% b\n c}", {"a", "c"}},
        {R"(50\% \usepackage{x})", {"x"}},
        // Not loading commands, or not names.
        {R"(\usepackages{x}\usepackage*{y}\mypackage{z})", {}},
        {R"(\usepackage{../../etc/passwd, ok})", {"ok"}},
        {R"(\usepackage{a b})", {}},
        {R"(\usepackage[x]y \usepackage{)", {}},
        {R"(\usepackage[never closed {x})", {}},
    };
    for (const LoadCase& c : cases) EXPECT_EQ(loaded_packages(c.text), c.names) << c.text;
}

// Counts the lines that are neither empty, nor comments, nor begun with a space. It is a count
// independent of the one in AssembledInfo::records, which the tests compare with it.
int records_in(const std::string& text) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += !line.empty() && line[0] != '%' && line[0] != ' ';
    return n;
}

bool has_line(const std::string& text, const std::string& line) {
    // The added newline lets the first line of the text match too. The line must also end in a
    // newline, so a last line without one is not found, and a mere prefix of a longer line never
    // matches.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(AssembleInfoFile, TakesEachPackageWithWhatItLoadsThenTopsUpWithTheCommonest) {
    AssembledInfo none = assemble_info_file({});
    EXPECT_TRUE(none.taken.empty());
    // With no package asked for, the top-up alone must reach the limit exactly. This holds only
    // while the general file and the kernel's file together have at least that many different
    // records.
    EXPECT_EQ(none.records, assembled_max_records);
    EXPECT_EQ(none.records, records_in(none.text));
    EXPECT_TRUE(has_line(none.text, R"(blankOK \fi)"));
    EXPECT_FALSE(has_line(none.text, R"(blankOK \pstart)"));

    AssembledInfo beamer = assemble_info_file({"beamer", "no-such-package", "tikz", "reledpar"});
    // Each package is followed by what it loads before the next request is taken, so reledmac
    // comes after reledpar. The unknown name leaves no trace, neither here nor in left_out.
    EXPECT_EQ(beamer.taken, (Names{"beamer", "hyperref", "url", "xcolor", "graphicx", "amsmath",
                                   "amsthm", "tikz", "reledpar", "reledmac"}));
    EXPECT_TRUE(beamer.left_out.empty());
    EXPECT_EQ(beamer.records, records_in(beamer.text));
    for (const char* line : {R"(blankOK \pause)", R"(mathenv \begin{flalign})",
                             R"(skippar \href 1)", R"(blankOK \pstart)", R"(blankOK \fi)"})
        EXPECT_TRUE(has_line(beamer.text, line)) << line;
    EXPECT_EQ(beamer.text.find("% loads:"), std::string::npos);
    EXPECT_NE(beamer.text.find("load beamer, hyperref, url"), std::string::npos);
    // The package files come whole before the commonest records.
    EXPECT_LT(beamer.text.find("\n"
                               R"(blankOK \Pages)"
                               "\n"),
              beamer.text.find("\n"
                               R"(blankOK \fi)"
                               "\n"));
}

TEST(AssembleInfoFile, RepeatsNoRecord) {
    // natbib and biblatex both have \citeauthor.
    AssembledInfo a = assemble_info_file({"natbib", "biblatex"});
    std::istringstream in(a.text);
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '%') {
            // The second member of insert's result is false when the line was already in the set,
            // which is how a repeat shows.
            EXPECT_TRUE(seen.insert(line).second) << line;
        }
    }
    // Dropping both copies of the shared record would also pass the loop above, so one must be
    // seen to remain.
    EXPECT_TRUE(seen.count(R"(skippar \citeauthor 1)"));
}

TEST(AssembleInfoFile, StaysWithinTheLimitsAndNamesWhatItLeavesOut) {
    Names all;
    for (size_t i = 0; i < package_file_count; ++i) all.push_back(package_file_table[i].name);
    AssembledInfo a = assemble_info_file(all);
    EXPECT_LE(a.records, assembled_max_records);
    EXPECT_LE(a.text.size(), assembled_max_chars);
    // Relies on the whole table being too big for the limits; otherwise this test would exercise
    // no leaving out.
    EXPECT_FALSE(a.left_out.empty());
    for (const std::string& p : a.left_out)
        EXPECT_EQ(a.text.find(" " + p + ","), std::string::npos) << p << " named as taken";
    // A file left out does not stop smaller ones after it; the kernel's is
    // no package.
    EXPECT_EQ(a.taken.size() + a.left_out.size(), all.size() - 1);
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error, so the caller has to check
    // for that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the checker writes on standard error for an info file: nothing when
// every line is a good record or a comment.
std::string checker_messages(const std::string& info) {
    const char* zorvet = std::getenv("ZORVET");
    // ADD_FAILURE does not return, so the code below still runs and must cope with a null pointer.
    if (zorvet == nullptr) ADD_FAILURE() << "ZORVET names the checker under test";
    // A writable array, since mkdtemp replaces the X's in place.
    char name[] = "/tmp/zorvet-infofile-XXXXXX";
    std::string folder = mkdtemp(name) ? name : "";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the checker starts.
    std::ofstream(folder + "/.zorvet", std::ios::binary) << info;
    ChildRequest r;
    r.argv = {zorvet ? zorvet : "zorvet"};
    r.folder = folder;
    r.input = "text\n";
    ChildResult c = run_child(r);
    // The file goes first, because rmdir removes only an empty folder.
    std::remove((folder + "/.zorvet").c_str());
    rmdir(folder.c_str());
    // A nonzero status always gives a nonempty result, so callers comparing with an empty string
    // notice a failed run even when it printed nothing.
    return c.status == 0 ? c.err : "status " + std::to_string(c.status) + ": " + c.err;
}

// Every record group has a reason: a comment line right above its first record.
void expect_reasons(const std::string& what, const std::string& text) {
    std::istringstream in(text);
    std::string line, before;
    int number = 0;
    for (; std::getline(in, line); before = line) {
        ++number;
        bool record = !line.empty() && line[0] != '%';
        bool after_record = !before.empty() && before[0] != '%';
        // Taken together, the conditions report a record whose preceding line is empty. As before
        // starts out empty, a record on the very first line is reported too.
        if (record && !after_record && (before.empty() || before[0] != '%'))
            ADD_FAILURE() << what << ":" << number << ": a record group without a reason";
    }
}

TEST(PackageFiles, AreReadByTheCheckerWithoutAMessageAndGiveReasons) {
    for (size_t i = 0; i < package_file_count; ++i) {
        const PackageFile& f = package_file_table[i];
        // Each file is tried alone first, so that a message can be traced to one package; the run
        // with all names together comes after the loop.
        EXPECT_EQ(checker_messages(assemble_info_file({f.name}).text), "") << f.name;
        expect_reasons(f.name, f.text);
    }
    Names all;
    for (size_t i = 0; i < package_file_count; ++i) all.push_back(package_file_table[i].name);
    EXPECT_EQ(checker_messages(assemble_info_file(all).text), "");
}

TEST(PackagesZorvet, KeepsRoomForTheUserAndHoldsOnlyRecordsOfThePackageFiles) {
    std::string text = read_file(ZORVET_SOURCE_DIR "/data/packages.zorvet");
    // Stops the test here, since an empty text would pass every check below.
    ASSERT_FALSE(text.empty());
    EXPECT_LE(records_in(text), assembled_max_records);
    EXPECT_LE(text.size(), assembled_max_chars);
    EXPECT_EQ(checker_messages(text), "");
    expect_reasons("packages.zorvet", text);
    std::set<std::string> known;
    for (size_t i = 0; i < package_file_count; ++i) {
        std::istringstream in(package_file_table[i].text);
        // Whole lines are kept, comments included, so a record of the general file must match one
        // in a package file byte for byte.
        for (std::string line; std::getline(in, line);) known.insert(line);
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '%') {
            EXPECT_TRUE(known.count(line)) << line << " is in no file of data/packages";
        }
    }
}

TEST(InfofileProgram, WritesTheFileForTheDocumentsAndSaysWhatItLeavesOut) {
    const char* program = ZORVET_INFOFILE;
    ChildRequest r;
    r.argv = {program, "-"};
    r.input = "\\documentclass{article}\n\\usepackage{booktabs}\n";
    ChildResult c = run_child(r);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    // The names are given in the order the document loads them, as that order decides the order of
    // the output.
    EXPECT_EQ(c.out, assemble_info_file({"article", "booktabs"}).text);

    // Builds one command naming the whole table, with a comma before each name but the first, so
    // that something has to be left out.
    std::string every = "\\usepackage{";
    for (size_t i = 0; i < package_file_count; ++i)
        every += std::string(i ? "," : "") + package_file_table[i].name;
    r.input = every + "}\n";
    c = run_child(r);
    // Leaving files out is reported on standard error but is no failure, unlike the unreadable
    // file below, which gives status 1.
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.err.find("zorvet-infofile: the records for "), std::string::npos) << c.err;

    r.argv = {program, "/no/such/file.tex"};
    c = run_child(r);
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("cannot read /no/such/file.tex"), std::string::npos) << c.err;
}

}  // namespace
}  // namespace zorvet
