/*
 * Checks how LaTeX text yields the names of the files it reads, how those names become paths, and
 * which files a session then takes up to be checked. The table tests need no disk. The
 * TakeUpProject tests write real files through Workspace, pass one document's text through
 * project_refs to take_up_project, and look at the documents left pending and at the messages
 * gathered. Session state lasts from one take_up to the next in the same Workspace, so the order
 * of calls within a test matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "companion/safefile.hpp"
#include "lsp/project.hpp"
#include "lsp/server.hpp"

namespace zorvet {
namespace {

// Names come back in text order, each once. A bare name ends at a blank; a braced one loses outer
// blanks and quotes. A name that holds a macro or a parameter, or is broken over a line, gives
// nothing. In the row with two backslashes, the pair is a command of its own and "input{b}" is
// plain text.
TEST(ProjectRefs, NamesReadAsTeXReadsThem) {
    struct Case {
        std::string text;
        std::vector<std::string> reads;
    } cases[] = {
        {R"(\input{a}\include{ch/b}\subfile{c.tex})", {"a", "ch/b", "c.tex"}},
        {"\\input chapter1\n\\input\tb.tex  more", {"chapter1", "b.tex"}},
        {R"(\input{ spaced } \include {x})", {"spaced", "x"}},
        {R"(\input{"with blank"})", {"with blank"}},
        // Other commands, comments, escaped percents and macro-made names.
        {R"(\includegraphics{fig}\inputencoding{latin1}\includeonly{a})", {}},
        {"% \\input{commented}\n50\\% \\input{kept}", {"kept"}},
        {R"(\newcommand\chap[1]{\input{#1}}\input{\jobname-x})", {}},
        {"\\input{broken\n}", {}},
        {R"(\input{a}\input{a})", {"a"}},
        {R"(\\input{b})", {}},
        {R"(\input)", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(project_refs(c.text).reads, c.reads) << c.text;
}

// The line may stand anywhere in the text, with or without blanks and with TEX in any case, but
// the "!" is required. A carriage return at its end is not part of the name.
TEST(ProjectRefs, TheMainFileOfATexRootLine) {
    struct Case {
        std::string text;
        // A root line with no name after "=" gives nullopt, not an empty string.
        std::optional<std::string> root;
    } cases[] = {
        {"% !TEX root = ../main.tex\n\\section{A}", "../main.tex"},
        {"%!tex root=main.tex\r\n", "main.tex"},
        {"text\n  % !TeX root = ../thesis.tex  \n", "../thesis.tex"},
        {"% !TEX program = lualatex\n", std::nullopt},
        {"% TEX root = main.tex\n", std::nullopt},
        {"% !TEX root =\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(project_refs(c.text).root, c.root) << c.text;
}

// An ending is looked for in the last part only, so "./a.b/c" still gets .tex while "data.dat"
// keeps its own. An absolute name ignores the folder. A name that is empty or ends in a slash
// names no file and gives an empty string.
TEST(TexFileOf, RelativeToTheFolderWithTexAdded) {
    struct Case {
        std::string folder, name, file;
    } cases[] = {
        {"/p", "chap", "/p/chap.tex"},
        {"/p", "ch/one.tex", "/p/ch/one.tex"},
        {"/p", "./a.b/c", "/p/a.b/c.tex"},
        {"/p/sub", "../main", "/p/main.tex"},
        {"/p", "data.dat", "/p/data.dat"},
        {"/p", "/abs/x", "/abs/x.tex"},
        {"/", "a", "/a.tex"},
        {"/p", "sub/", ""},
        {"/p", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tex_file_of(c.folder, c.name), c.file) << c.name;
}

// A workspace on disk and a session over it that checks nothing.
struct Workspace {
    // The session's workspace is root + "/ws", so tests can put files beside it that lie outside.
    // take_up cuts root.size() + 1 characters off document paths, which must therefore begin with
    // exactly this spelling.
    std::string root;
    Session s;
    // Messages pile up over all take_up calls, so said also finds those of earlier calls.
    std::vector<nlohmann::json> out;
    Workspace() {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/zorvet-project-XXXXXX";
        root = resolved_path(mkdtemp(tmpl));
        s.io.run_checks = false;
        s.workspace_folders = {root + "/ws"};
        // Creates the ws folder itself, since write makes the parent folders.
        write("ws/.keep", "");
    }
    ~Workspace() { std::system(("rm -rf '" + root + "'").c_str()); }
    void write(const std::string& name, const std::string& text) {
        // ofstream creates no folders, so they are made first. The name stands between single
        // quotes in a shell command and must hold none itself.
        std::system(("mkdir -p \"$(dirname '" + root + "/" + name + "')\"").c_str());
        // The temporary stream closes at the end of this statement, so a following take_up reads
        // the whole text. Writing an existing name replaces its content.
        std::ofstream(root + "/" + name, std::ios::binary) << text;
    }
    // The paths checked from disk after the document at name was checked.
    std::vector<std::string> take_up(const std::string& name) {
        std::ifstream in(root + "/" + name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Clears marks left by earlier calls, so the result holds just what this call marked.
        for (auto& [uri, doc] : s.documents) doc.pending = false;
        take_up_project(s, root + "/" + name, project_refs(text), out);
        std::vector<std::string> pending;
        // The result has the order in which s.documents is walked, and the tests compare it
        // exactly.
        for (auto& [uri, doc] : s.documents)
            if (doc.pending && doc.on_disk) pending.push_back(doc.path.substr(root.size() + 1));
        return pending;
    }
    bool said(const std::string& method, const std::string& text) const {
        // The method is compared first, so the message text is read only from messages of the
        // wanted kind.
        for (const nlohmann::json& m : out)
            if (m["method"] == method &&
                m["params"]["message"].get<std::string>().find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST(TakeUpProject, ChaptersFromTheMainFilesFolderEachOnce) {
    Workspace w;
    w.write("ws/main.tex", "\\input{ch/one}\n\\include{ch/two}\n\\input{missing}\n");
    w.write("ws/ch/one.tex", "\\input{ch/two}\n\\input{main}\n");  // from main's folder
    w.write("ws/ch/two.tex", "\\input{ch/one}\n");                 // a cycle
    EXPECT_EQ(w.take_up("ws/main.tex"),
              (std::vector<std::string>{"ws/ch/one.tex", "ws/ch/two.tex"}));
    // The paths vary with the temporary folder, so the fixed words on either side are looked for
    // apart.
    EXPECT_TRUE(w.said("window/logMessage", "missing.tex, read by "));
    EXPECT_TRUE(w.said("window/logMessage", "main.tex, does not exist; it is not checked"));
    // ch/two was taken up by the first call and has not changed. main.tex was only the starting
    // document there, so it is new here.
    EXPECT_EQ(w.take_up("ws/ch/one.tex"), (std::vector<std::string>{"ws/main.tex"}));
    // Unchanged on disk: the cycle ends.
    EXPECT_EQ(w.take_up("ws/ch/two.tex"), std::vector<std::string>{});
    EXPECT_EQ(w.take_up("ws/main.tex"), std::vector<std::string>{});
    EXPECT_EQ(w.take_up("ws/ch/one.tex"), std::vector<std::string>{});
    // A chapter that changed is checked again.
    w.write("ws/ch/two.tex", "\\input{ch/one}\nmore\n");
    EXPECT_EQ(w.take_up("ws/main.tex"), std::vector<std::string>{"ws/ch/two.tex"});
}

// The root name is relative to the chapter's own folder, but the chapter's reads are relative to
// the main file's: chapters/b means ws/chapters/b.tex, not ws/chapters/chapters/b.tex. The main
// file is taken up too.
TEST(TakeUpProject, TexRootNamesTheMainFileAndItsFolder) {
    Workspace w;
    w.write("ws/main.tex", "\\input{chapters/a}\n");
    w.write("ws/chapters/a.tex", "% !TEX root = ../main.tex\n\\input{chapters/b}\n");
    w.write("ws/chapters/b.tex", "x\n");
    EXPECT_EQ(w.take_up("ws/chapters/a.tex"),
              (std::vector<std::string>{"ws/chapters/b.tex", "ws/main.tex"}));
}

TEST(TakeUpProject, NothingOutsideTheWorkspaceNorThroughALinkOutOfIt) {
    Workspace w;
    w.write("outside.tex", "x\n");
    w.write("ws/main.tex", "\\input{../outside}\n\\input{link}\n\\input{inner}\n");
    w.write("ws/real.tex", "x\n");
    // ASSERT ends the test here, as the rest means nothing without the links.
    ASSERT_EQ(symlink((w.root + "/outside.tex").c_str(), (w.root + "/ws/link.tex").c_str()), 0);
    ASSERT_EQ(symlink((w.root + "/ws/real.tex").c_str(), (w.root + "/ws/inner.tex").c_str()), 0);
    // A link that stays inside the workspace is taken up under its own name, not as ws/real.tex.
    EXPECT_EQ(w.take_up("ws/main.tex"), std::vector<std::string>{"ws/inner.tex"});
    EXPECT_TRUE(w.said("window/showMessage", "outside the workspace"));
    EXPECT_TRUE(w.said("window/logMessage", w.root + "/ws/link.tex, read by"));
}

TEST(TakeUpProject, TheBoundsOfFilesAndBytesAreSaidOnce) {
    Workspace w;
    w.write("ws/main.tex", "\\input{a}\\input{b}\n");
    w.write("ws/a.tex", "12345");
    w.write("ws/b.tex", "12345");
    // Fills all places but one: a.tex takes the last and b.tex is one too many.
    for (size_t i = 0; i + 1 < max_project_files; ++i)
        w.s.project_files["/nowhere/" + std::to_string(i)] = {};
    EXPECT_EQ(w.take_up("ws/main.tex"), std::vector<std::string>{"ws/a.tex"});
    EXPECT_TRUE(w.said("window/showMessage", "more than 5000 files"));
    int shown = 0;
    for (const nlohmann::json& m : w.out) shown += m["method"] == "window/showMessage";
    EXPECT_EQ(shown, 1);

    // A new workspace, because the first one's file table is full.
    Workspace v;
    v.write("ws/main.tex", "\\input{a}\\input{b}\n");
    v.write("ws/a.tex", "12345");
    v.write("ws/b.tex", "12345");
    // Leaves 7 bytes: the 5 of a.tex fit, then 2 remain and the 5 of b.tex do not. The 19 bytes of
    // main.tex do not count here.
    v.s.project_bytes = max_project_bytes - 7;
    EXPECT_EQ(v.take_up("ws/main.tex"), std::vector<std::string>{"ws/a.tex"});
    EXPECT_TRUE(v.said("window/showMessage", "more than 200 MiB in all"));
}

}  // namespace
}  // namespace zorvet
