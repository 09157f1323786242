/*
 * Tests the language server from its lowest layer up. Framing, URIs, columns, places in the text
 * and info file records are checked as plain functions over tables of cases. The checker's output
 * is then followed along its path: read_output splits and counts it, parse_findings or
 * parse_placed_findings turns it into findings, finding_diagnostics or placed_diagnostics gives
 * those ranges in UTF-16 columns, and diagnostics_json converts them to the client's encoding. The
 * last tests send whole JSON-RPC messages through handle_message to a session whose output is
 * caught in memory. That session keeps its state from call to call, so initialize has to come
 * before the other requests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "companion/findings.hpp"
#include "companion/infofile.hpp"
#include "companion/process.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/framing.hpp"
#include "lsp/infoedit.hpp"
#include "lsp/output.hpp"
#include "lsp/server.hpp"
#include "lsp/text.hpp"
#include "lsp/uri.hpp"

namespace zorvet {
namespace {

// A reader over fixed bytes, handing them out in pieces of at most step.
FrameReader reader_of(const std::string& bytes, size_t step = 7) {
    // The default step of 7 makes a header such as "Content-Length: 2" arrive over three reads, so
    // the frame reader has to join pieces and can't count on whole lines.
    FrameReader r;
    // The position lives on the heap because r.read may be copied along with the reader: every
    // copy of the lambda then moves the same position. The bytes are captured by value, so the
    // reader may outlive its argument.
    auto at = std::make_shared<size_t>(0);
    r.read = [bytes, at, step](char* data, size_t size) -> long {
        // The smallest of the three wins: asked for 4096 bytes with step 7 and 3 bytes left, it
        // hands out 3. With nothing left n is 0, and a return of 0 is how the frame reader learns
        // of the end.
        size_t n = std::min({size, step, bytes.size() - *at});
        std::copy_n(bytes.data() + *at, n, data);
        *at += n;
        return static_cast<long>(n);
    };
    return r;
}

// Each frame's body, or "<bad>" for a dropped one, up to the end.
std::vector<std::string> frames_of(const std::string& bytes, size_t max_body = 1000) {
    FrameReader r = reader_of(bytes);
    r.max_body = max_body;
    std::vector<std::string> out;
    std::string body, why;
    for (;;) {
        FrameStatus st = read_frame(r, body, why);
        if (st == FrameStatus::end) break;
        // Any status besides frame and end counts as a dropped frame. The reason in why is not
        // compared.
        out.push_back(st == FrameStatus::frame ? body : "<bad>");
        // A reader that never reports the end would loop here for good. Stopping at 21 entries
        // turns that into a failed comparison, as no case expects more than two.
        if (out.size() > 20) break;
    }
    return out;
}

// A bad frame must not cost the good one after it. The 5000-byte body is over max_body, so it is
// reported once and skipped by its length, and the "1" behind it still arrives. The same holds
// after a missing or unreadable length, even with "xyz" in front of the next header. Input that
// ends inside a header or a body gives no entry at all, and neither does the huge length followed
// by three bytes.
TEST(ReadFrame, GoodBadAndCutFrames) {
    struct Case {
        std::string input;
        std::vector<std::string> frames;
    } cases[] = {
        {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"{}", "[1]"}},
        {"content-length:2\n\n{}", {"{}"}},
        {"Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
         {"{}"}},
        {"Content-Type: x\r\n\r\n{}Content-Length: 1\r\n\r\n1", {"<bad>", "1"}},
        {"Content-Length: abc\r\n\r\nxyzContent-Length: 1\r\n\r\n1", {"<bad>", "1"}},
        {"Content-Length: 5000\r\n\r\n" + std::string(5000, 'x') + "Content-Length: 1\r\n\r\n1",
         {"<bad>", "1"}},
        {"Content-Length: 999999999999\r\n\r\nabc", {}},
        {"Content-Length: 10\r\n\r\n{\"a\"", {}},
        {"Content-Length: 2\r\n", {}},
        {std::string(20000, 'z') + "Content-Length: 1\r\n\r\n1", {"1"}},
        {"", {}},
    };
    // The label is cut to 60 bytes, as some inputs run to thousands.
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.input), c.frames) << c.input.substr(0, 60);
}

// The one character é takes two bytes in UTF-8, and the length must say 2. A count of characters
// would make the client stop in the middle of it.
TEST(MakeFrame, HeaderCountsBytes) {
    EXPECT_EQ(make_frame("\xc3\xa9"), "Content-Length: 2\r\n\r\n\xc3\xa9");
}

// Escapes are decoded once, so "%25" gives a plain "%". An escaped slash is refused in either case
// of its hex digits, since decoding it would turn one path segment into several. An escaped NUL is
// refused because it would end the path early as a C string. Cut escapes, hosts other than
// localhost and relative paths have no path either.
TEST(Uri, FileUrisAndOthers) {
    struct Case {
        const char* uri;
        // No value means that the URI names no local file the server can use.
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/a/b.tex", "/home/a/b.tex"},
        {"file://localhost/a%20b/-x%25.tex", "/a b/-x%.tex"},
        {"file:///a/%C3%A9.tex", "/a/\xc3\xa9.tex"},
        {"FILE:///a", "/a"},
        {"file:/a/b", "/a/b"},
        {"file://server/a", std::nullopt},
        {"untitled:Untitled-1", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///w/..%2F..%2Fetc/a.tex", std::nullopt},
        {"file:///w/a%2fb.tex", std::nullopt},
        {"file:///w/%2E%2E/a.tex", "/w/../a.tex"},  // normalised by the server, not here
        {"file://", std::nullopt},
        {"file:relative", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(uri_to_path(c.uri), c.path) << c.uri;
    // The trip to a URI and back must give the same bytes. The samples hold a byte that is not
    // UTF-8, and "#" and "?", which would start a fragment or a query if left unescaped.
    for (std::string p : {"/a b/-x%.tex", "/a/\xc3\xa9 \xff.tex", "/r#?.tex"})
        EXPECT_EQ(uri_to_path(path_to_uri(p)), p);
    EXPECT_EQ(path_to_uri("/a b/%.tex"), "file:///a%20b/%25.tex");
}

// The token is the part of the text that fills the gap in the message's pattern. It may be several
// bytes and may hold a line feed, as in the bad-token case.
TEST(MessageArgument, TheTokenTextOfTheMessage) {
    struct Case {
        const char* id;
        std::string text;
        // An empty token and no token differ: "unmatched " fits its pattern with nothing in the
        // gap, while "matched {" doesn't fit the pattern at all.
        std::optional<std::string> token;
    } cases[] = {
        {"outside-math", "''' outside math mode", "'"},
        {"blank-after-command", R"(command \LaTeX followed by blank)", R"(\LaTeX)"},
        {"bad-token", "bad token \xc3\n", "\xc3\n"},
        {"def-bad-name", R"(bad command name in \newcommand{...})", R"(\newcommand)"},
        {"unmatched", "unmatched ", ""},
        {"verb-space", R"(\verb followed by space)", std::nullopt},  // no token in it
        {"unmatched", "matched {", std::nullopt},
    };
    for (const Case& c : cases) {
        const Message* m = message_by_id(c.id);
        // Has to stop the test, since the next line dereferences m.
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(message_argument(*m, c.text), c.token) << c.text;
    }
}

// The search climbs from the given folder and takes the first one with a regular file named
// .zorvet. The tree has such files in the root and in a, none in b, and a folder of that name in
// c.
TEST(FindInfoFolder, NearestRegularFileUpToTheStop) {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char base[] = "/tmp/zorvet-info-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string root = base;
    // Parents stand before their children, because mkdir makes one level at a time.
    for (const char* d : {"/a", "/a/b", "/a/b/c", "/a/b/c/.zorvet"})
        ASSERT_EQ(mkdir((root + d).c_str(), 0755), 0);
    for (const char* f : {"/.zorvet", "/a/.zorvet"}) {
        // Opening for writing is enough to create the file, which may stay empty: only its kind
        // and place matter here.
        std::FILE* out = std::fopen((root + f).c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fclose(out);
    }
    // The folder named .zorvet in c is passed over, as the checker does.
    EXPECT_EQ(find_info_folder(root + "/a/b/c", ""), root + "/a");
    // The file in a lies above the stop folder a/b, so it is out of reach. The trailing slash on
    // the start folder makes no difference.
    EXPECT_EQ(find_info_folder(root + "/a/b/c/", root + "/a/b"), "");
    // Both a and the root have a file, and the nearer one wins.
    EXPECT_EQ(find_info_folder(root + "/a/b", root), root + "/a");
    // The stop folder itself is still searched.
    EXPECT_EQ(find_info_folder(root, root), root);
    EXPECT_EQ(find_info_folder(root + "/a/b", "/elsewhere"), root + "/a");  // a stop not above
    EXPECT_EQ(find_info_folder("relative/a", ""), "");
    EXPECT_EQ(parent_folder("/a.tex"), "/");
    EXPECT_TRUE(is_within("/x/y/z.tex", "/x/y"));
    // The text "/x/y" begins "/x/yz/z.tex" too, so a bare prefix test would say yes. The match has
    // to end at a slash.
    EXPECT_FALSE(is_within("/x/yz/z.tex", "/x/y"));
    std::string cleanup = "rm -rf '" + root + "'";
    EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

// Each row is checked in both directions: the first so many bytes of the line measure so many
// UTF-16 units, and that many units lead back to the same byte. Bytes that form no valid character
// must still count, or every column after them would be off.
TEST(Columns, Utf16UnitsOfUtf8AndBrokenBytes) {
    struct Case {
        std::string line;
        size_t bytes, units;
    } cases[] = {
        {"abc", 2, 2},
        {"\xc3\xa9x", 2, 1},          // é is one unit
        {"\xf0\x9f\x98\x80x", 4, 2},  // an emoji is two
        {"\xe9t\xe9", 3, 3},          // Latin-1 bytes count one each
        {"\xe2\x82", 2, 2},           // a sequence cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_units(c.line, c.bytes), c.units) << c.line;
        EXPECT_EQ(byte_offset(c.line, c.units), c.bytes) << c.line;
    }
}

// The row with five characters shows all the counts: x, an emoji, y and é take 1+4+1+2 = 8 bytes,
// 1+2+1+1 = 5 UTF-16 units and 4 UTF-32 units.
TEST(Columns, EachEncodingCountsItsUnitsAndFindsTheByteBack) {
    struct Case {
        std::string line;
        size_t bytes, utf8, utf16, utf32;
    } cases[] = {
        {"a_b", 2, 2, 2, 2},
        {"\xc3\xa9_", 2, 2, 1, 1},          // é
        {"\xe2\x82\xac_", 3, 3, 1, 1},      // €
        {"\xf0\x9d\x94\xb8_", 4, 4, 2, 1},  // an astral letter
        {"x\xf0\x9f\x98\x80y\xc3\xa9z", 8, 8, 5, 4},
        {"\xe9t", 1, 1, 1, 1},  // a broken byte is one unit in each
    };
    for (const Case& c : cases) {
        EXPECT_EQ(columns(c.line, c.bytes, Encoding::utf8), c.utf8) << c.line;
        EXPECT_EQ(columns(c.line, c.bytes, Encoding::utf16), c.utf16) << c.line;
        EXPECT_EQ(columns(c.line, c.bytes, Encoding::utf32), c.utf32) << c.line;
        EXPECT_EQ(byte_at(c.line, c.utf8, Encoding::utf8), c.bytes) << c.line;
        EXPECT_EQ(byte_at(c.line, c.utf16, Encoding::utf16), c.bytes) << c.line;
        EXPECT_EQ(byte_at(c.line, c.utf32, Encoding::utf32), c.bytes) << c.line;
        // UTF-16 is the middle form: from_utf16 turns such a column into the client's encoding and
        // to_utf16 turns the client's column back. Both need the line itself, as the difference
        // depends on the characters before the column.
        EXPECT_EQ(from_utf16(c.line, c.utf16, Encoding::utf8), c.utf8) << c.line;
        EXPECT_EQ(from_utf16(c.line, c.utf16, Encoding::utf32), c.utf32) << c.line;
        EXPECT_EQ(to_utf16(c.line, c.utf8, Encoding::utf8), c.utf16) << c.line;
        EXPECT_EQ(to_utf16(c.line, c.utf32, Encoding::utf32), c.utf16) << c.line;
    }
    // A column inside a character stands for its start.
    EXPECT_EQ(byte_at("\xf0\x9f\x98\x80y", 1, Encoding::utf16), 0u);
    EXPECT_EQ(byte_at("\xf0\x9f\x98\x80y", 3, Encoding::utf8), 0u);
}

TEST(TextOffset, PositionsOnLinesEndedEitherWay) {
    // By bytes: é at 0, t at 2, é at 3, the "\r\n" at 5, the emoji at 7, x at 11, "\n" at 12, and
    // "last" from 13 up to the end at 17.
    const std::string text = "\xc3\xa9t\xc3\xa9\r\n\xf0\x9f\x98\x80x\nlast";
    struct Case {
        size_t line, col;
        Encoding e;
        size_t offset;
    } cases[] = {
        {0, 1, Encoding::utf16, 2},  {0, 1, Encoding::utf8, 0},   {0, 2, Encoding::utf8, 2},
        {0, 3, Encoding::utf32, 5},  {0, 99, Encoding::utf16, 5},  // before the "\r\n"
        {1, 2, Encoding::utf16, 11}, {1, 1, Encoding::utf32, 11}, {1, 4, Encoding::utf8, 11},
        {1, 9, Encoding::utf8, 12},  {2, 4, Encoding::utf32, 17}, {7, 0, Encoding::utf16, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_offset(text, c.line, c.col, c.e), c.offset)
            << c.line << ":" << c.col << " in " << encoding_name(c.e);
}

TEST(PlaceOf, InnermostEnvironmentOrHiddenFromTheChecker) {
    // Three lines hold a \begin or \end that must not count: the \end{align} in a comment, the
    // \begin{align} inside \verb, and the \begin{align} in the verbatim body. Were one of them
    // taken, the environment of a later place would come out wrong.
    std::string text =
        "\\begin{document}\n"
        "\\begin{align}\n"
        "  x^2 % \\end{align} in a comment\n"
        "\\end{align}\n"
        "\\begin{itemize}\\begin{gather}y^2\\end{gather} z_1\n"
        "\\end{itemize} w_2\n"
        "\\verb|\\begin{align}| a_1 \\verb*+x_2+ b_3\n"
        "\\begin{verbatim}\\begin{align}\n"
        "c_4 \\end{verbatim} d_5\n";
    struct Case {
        size_t line, col;
        bool hidden;
        // No value has two meanings, a hidden place or one outside the environments that count, so
        // hidden must be looked at as well.
        std::optional<std::string> environment;
    } cases[] = {
        {2, 3, false, "align"},       {2, 14, true, std::nullopt},  // in the comment
        {4, 29, false, "gather"},     {4, 46, false, "itemize"},
        {4, 3, true, std::nullopt},    // inside "\begin{itemize}"
        {5, 15, false, std::nullopt},  // document does not count
        {6, 23, false, std::nullopt},  // after a \verb that holds a \begin
        {6, 10, true, std::nullopt},   // in the \verb argument
        {6, 31, true, std::nullopt},   // in the \verb* argument
        {6, 36, false, std::nullopt}, {8, 1, true, std::nullopt},  // in a verbatim body
        {8, 20, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Place p = place_of(text, c.line, c.col);
        EXPECT_EQ(p.hidden, c.hidden) << c.line << ":" << c.col;
        EXPECT_EQ(p.environment, c.environment) << c.line << ":" << c.col;
    }
}

// The plan has to foresee what the checker will read: a limit on the number of record lines, a
// limit on the size, and a stop at the first NUL byte. By size, 9984 bytes and the 12 of the added
// text, 9996 in all, still fit, while 9990 and 14, 10004 in all, don't.
TEST(PlanInfoRecord, AddsOnceWithinTheLimits) {
    std::string full;
    // 127 records fill the file. One more is refused, and with the first record taken off there is
    // room again, even with a comment and an empty line added, since those don't count as records.
    for (int i = 0; i < 127; ++i) full += "blankOK \\c" + std::to_string(i) + "\n";
    // Four lines that look like the record for \x but are not: a comment, a line that starts with
    // a blank, a key with a small k, and a record with another key. The record must still be
    // added.
    std::string comments_and_faults = "% blankOK \\x\n blankOK \\x\nblankok \\x\nmathenv \\x\n";
    struct Case {
        std::string text, key, name;
        AddVerdict verdict;
        // What goes at the end of the file, empty unless the verdict is add. If the last line has
        // no line end, the text starts with one, or the record would join that line. With mixed
        // line ends, here "\n" first and "\r\n" later, the record gets the "\n".
        std::string appended;
    } cases[] = {
        {"", "blankOK", "\\foo", AddVerdict::add, "blankOK \\foo\n"},
        {"mathenv \\begin{a}", "blankOK", "\\foo", AddVerdict::add, "\nblankOK \\foo\n"},
        {"blankOK \\foo 1\n", "blankOK", "\\foo", AddVerdict::present, ""},
        {"blankOK\t\\foo\r\n", "blankOK", "\\foo", AddVerdict::present, ""},
        {comments_and_faults, "blankOK", "\\x", AddVerdict::add, "blankOK \\x\n"},
        {full, "blankOK", "\\foo", AddVerdict::too_many, ""},
        {full.substr(full.find('\n') + 1) + "% comment\n\n", "blankOK", "\\foo", AddVerdict::add,
         "blankOK \\foo\n"},
        // The 128th record line is not read, however it reads.
        {full + "blankOK \\foo\n", "blankOK", "\\foo", AddVerdict::too_many, ""},
        {std::string("blankOK \\a\n\0blankOK \\foo\n", 24), "blankOK", "\\foo",
         AddVerdict::after_nul, ""},
        {std::string(9990, '%'), "blankOK", "\\foo", AddVerdict::too_large, ""},
        {std::string(9984, '%'), "blankOK", "\\f", AddVerdict::add, "\nblankOK \\f\n"},
        {"", "mathenv", "\\align", AddVerdict::bad_record, ""},
        {"", "blankOK", "\\a b", AddVerdict::bad_record, ""},
        {"", "blankOK", "foo", AddVerdict::bad_record, ""},
        {"", "cmdpar", "\\foo", AddVerdict::bad_record, ""},
        // The line ends of the file are kept.
        {"blankOK \\a\r\n", "blankOK", "\\foo", AddVerdict::add, "blankOK \\foo\r\n"},
        {"blankOK \\a\r\nx", "blankOK", "\\foo", AddVerdict::add, "\r\nblankOK \\foo\r\n"},
        {"blankOK \\a\nx\r\n", "blankOK", "\\foo", AddVerdict::add, "blankOK \\foo\n"},
    };
    for (const Case& c : cases) {
        InfoAddition plan = plan_info_record(c.text, c.key, c.name);
        EXPECT_EQ(plan.verdict, c.verdict) << c.text.substr(0, 40) << " + " << c.name;
        EXPECT_EQ(plan.text, c.appended) << c.text.substr(0, 40) << " + " << c.name;
    }
}

// The plan against what the checker does with the file: a record said to be
// added or present takes effect, and one refused would not.
TEST(PlanInfoRecord, AgreesWithTheChecker) {
    // Without a checker to run there is nothing to compare with, so the test is skipped rather
    // than failed.
    const char* zorvet = std::getenv("ZORVET");
    if (!zorvet) GTEST_SKIP() << "ZORVET names the checker under test";
    char base[] = "/tmp/zorvet-plan-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string info = std::string(base) + "/.zorvet";
    std::string records;
    // 126 records leave room for just one more, so the lines put after them in the table decide
    // whether the \LaTeX record is read.
    for (int i = 0; i < 126; ++i) records += "blankOK \\c" + std::to_string(i) + "\n";
    const std::string latex = "blankOK \\LaTeX\n";
    // The strings with a NUL byte are given their length, since building them from the literal
    // alone would stop at that byte.
    const std::string texts[] = {
        "",
        records,
        records + "\n",
        records + "mathenv \\c\n",
        records + latex,
        records + "blankOK \\x\n",
        records + "blankOK \\x\n" + latex,
        records + "blankOK \\x\n% comment\n" + latex,
        "% c\n\n  \nblankOK\t\\LaTeX\r\n",
        std::string("blankOK \\x\n\0", 12),
        std::string("blankOK \\x\n\0", 12) + latex,
        std::string("blankOK \\LaTe\0X\n", 16),
        std::string(9990, '%'),
    };
    for (const std::string& text : texts) {
        InfoAddition plan = plan_info_record(text, "blankOK", "\\LaTeX");
        bool takes = plan.verdict == AddVerdict::add || plan.verdict == AddVerdict::present;
        // A refused record is written all the same, as plain text at the end, to see that the
        // checker does ignore it there. Only an added one uses the text of the plan.
        std::string file = text + (plan.verdict == AddVerdict::add ? plan.text : latex);
        // For present the file stays as it was: the record already in it has to do the work.
        if (plan.verdict == AddVerdict::present) file = text;
        // Binary mode and a write by size keep the NUL bytes and "\r\n" as they are. Opening for
        // writing also empties the file of the round before.
        std::FILE* out = std::fopen(info.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
        ChildRequest r;
        r.argv = {zorvet, "-"};
        r.folder = base;
        // \LaTeX with a blank after it draws the warning unless a blankOK record for it is in
        // force, so a missing warning below means that the record was read.
        r.input = "\\LaTeX is\n";
        ChildResult c = run_child(r);
        bool taken = c.out.find("followed by blank") == std::string::npos;
        // The label shows the last 30 bytes, because many of the texts begin with the same 126
        // records and differ only at the end.
        EXPECT_EQ(taken, takes) << "verdict " << static_cast<int>(plan.verdict) << " for "
                                << text.size() << " bytes ending "
                                << text.substr(text.size() > 30 ? text.size() - 30 : 0);
    }
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(info.c_str());
    rmdir(base);
}

// Each line of output is a finding, the total, or stray. The total must match to its end, so
// "There are 2 errors in total, or so" is stray. So is a line without a line number, while an
// empty line before an internal error is not.
TEST(ReadOutput, KeepsTheFirstFindingsAndTellsWhatElseCame) {
    const std::string blank = "standard input:1: Warning: command \\foo followed by blank\n";
    std::string many;
    for (int i = 0; i < 5; ++i) many += blank;
    struct Case {
        std::string out;
        // The first is what can be parsed from r.kept, the second is the reader's own count of all
        // that passed, kept or not.
        size_t kept_findings, findings;
        bool total;
        // Only the first stray line is held, "hello" and not "world", and it is cut at 200 bytes:
        // the 15 of "standard input:" and 185 of the digits.
        std::string stray;
    } cases[] = {
        {"standard input:2: Error: unmatched {\nThere is 1 error in total\n", 1, 1, true, ""},
        // A token that is a line feed: its empty line is kept with it.
        {"standard input:3: Warning: bad token \xc3\n\nstandard input:4: Error: unmatched {\n", 2,
         2, false, ""},
        {many + "There are 5 errors in total", 3, 5, true, ""},
        {"\nstandard input:7: >>>> zorvet internal error x\n", 1, 1, false, ""},
        {"hello\n" + blank + "world\n", 1, 1, false, "hello"},
        {"There are 2 errors in total, or so\n", 0, 0, false, "There are 2 errors in total, or so"},
        {"standard input:" + std::string(100000, '1'), 0, 0, false,
         "standard input:" + std::string(185, '1')},
        {"standard input:x: Error: unmatched {\n", 0, 0, false,
         "standard input:x: Error: unmatched {"},
    };
    // A pipe may break the output at any byte, so every case is fed byte by byte, in sevens and in
    // one piece, each time to a new reader, and must give the same result.
    for (const Case& c : cases)
        for (size_t step : {size_t{1}, size_t{7}, c.out.size()}) {
            OutputReader r;
            // Of the five findings three are kept under this limit of 2, and five are counted. The
            // one beyond the limit stays in r.kept, so what uses it has to apply the limit itself.
            r.max_findings = 2;
            for (size_t at = 0; at < c.out.size(); at += step)
                read_output(r, std::string_view(c.out).substr(at, step));
            // Closes the last line when no line feed came after it, as with "There are 5 errors in
            // total". Without this call that line would never be judged.
            end_output(r);
            std::string what = c.out.substr(0, 40) + " in pieces of " + std::to_string(step);
            EXPECT_EQ(parse_findings(r.kept, {"standard input"}).size(), c.kept_findings) << what;
            EXPECT_EQ(r.findings, c.findings) << what;
            EXPECT_EQ(r.total, c.total) << what;
            EXPECT_EQ(r.has_stray, !c.stray.empty()) << what;
            EXPECT_EQ(r.stray, c.stray) << what;
        }
}

// Without offsets the range has to be found by looking for the token in the line. That is exact
// only if it occurs once; with two braces on the line, or with no token in the message, the range
// covers the whole line.
TEST(FindingDiagnostics, RangeOnTheTokenWhenItIsThereOnce) {
    std::string text = "x^2 and \xc3\xa9\\LaTeX is\n{ {\n\\verb x\ncaf\xe9\n";
    std::string out =
        "standard input:2: Error: unmatched {\n"
        "standard input:3: Error: \\verb followed by space\n"
        "standard input:1: Warning: '^' outside math mode\n"
        "standard input:1: Warning: command \\LaTeX followed by blank\n"
        "standard input:4: Warning: bad token \xe9\n";
    std::vector<Diagnostic> d = finding_diagnostics(parse_findings(out, {"standard input"}), text);
    ASSERT_EQ(d.size(), 5u);
    struct Want {
        // Lines count from zero here and from one in the output. Severity 1 is an error and 2 a
        // warning, as in the protocol.
        size_t line, start, end;
        int severity;
        const char* code;
    } want[] = {
        {1, 0, 3, 1, "unmatched"},   // two braces: the whole line
        {2, 0, 7, 1, "verb-space"},  // no token in the message
        {0, 1, 2, 2, "outside-math"},
        {0, 9, 15, 2, "blank-after-command"},  // after é, one UTF-16 unit
        {3, 3, 4, 2, "bad-token"},
    };
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].line, want[i].line) << i;
        EXPECT_EQ(d[i].start, want[i].start) << i;
        EXPECT_EQ(d[i].end, want[i].end) << i;
        EXPECT_EQ(d[i].severity, want[i].severity) << i;
        EXPECT_EQ(d[i].code, want[i].code) << i;
    }
    EXPECT_EQ(d[4].message, "bad token \xc3\xa9");  // shown as the Latin-1 character
    for (const Diagnostic& x : d) EXPECT_EQ(x.end_line, x.line);

    // A line too long to count columns in: the whole of it.
    std::string long_line = std::string(20000, 'x') + "^\n";
    d = finding_diagnostics(
        parse_findings("standard input:1: Warning: '^' outside math mode\n", {"standard input"}),
        long_line);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].start, 0u);
    // The range ends at the start of the next line, which covers the whole line without its length
    // being counted.
    EXPECT_EQ(d[0].end_line, 1u);
    EXPECT_EQ(d[0].end, 0u);
}

// In JSON mode only an object for a finding is kept. A plain line in the checker's own form is
// passed over without becoming stray, but the total line, an object for another file and an object
// cut short are stray.
TEST(ReadOutput, JsonLinesOfZorvetJson) {
    const std::string object =
        R"({"file":"standard input","line":1,"offset":0,"length":1,"type":"Warning",)"
        R"("severity":"warning","message":"'_' outside math mode","id":"outside-math"})";
    struct Case {
        std::string out;
        size_t kept_findings, findings;
        std::string stray;
    } cases[] = {
        {object + "\n" + object + "\n" + object + "\n", 3, 3, ""},
        // An internal error is the checker's own line, after an empty one.
        {"\nstandard input:7: >>>> zorvet internal error x\n", 0, 0, ""},
        {"There is 1 error in total\n", 0, 0, "There is 1 error in total"},
        {"standard input:1: Warning: '_' outside math mode\nhello\n", 0, 0, "hello"},
        {R"({"file":"other","line":1})"
         "\n",
         0, 0, R"({"file":"other","line":1})"},
        {object.substr(0, 40) + "\n", 0, 0, object.substr(0, 40)},
    };
    for (const Case& c : cases)
        for (size_t step : {size_t{1}, size_t{7}, c.out.size()}) {
            OutputReader r;
            // The mode and the limit are set before the first piece goes in, since they decide how
            // each line is judged.
            r.json = true;
            r.max_findings = 2;
            for (size_t at = 0; at < c.out.size(); at += step)
                read_output(r, std::string_view(c.out).substr(at, step));
            end_output(r);
            std::string what = c.out.substr(0, 40) + " in pieces of " + std::to_string(step);
            std::vector<PlacedFinding> placed;
            std::string bad;
            // Whatever is in r.kept must parse, as one bad line makes the whole parse fail. This
            // shows that stray lines stay out of it.
            EXPECT_TRUE(parse_placed_findings(r.kept, placed, bad)) << what << bad;
            EXPECT_EQ(placed.size(), c.kept_findings) << what;
            EXPECT_EQ(r.findings, c.findings) << what;
            EXPECT_FALSE(r.total) << what;
            EXPECT_EQ(r.stray, c.stray) << what;
        }
}

// One line that breaks the format makes the call fail and is handed back in bad. Members that may
// be absent are not faults, nor is an id that is unknown.
TEST(ParsePlacedFindings, TheMembersOfZorvetJsonOrNothing) {
    std::vector<PlacedFinding> placed;
    std::string bad;
    ASSERT_TRUE(parse_placed_findings(
        R"({"file":"standard input","line":2,"offset":5,"length":1,"type":"Warning",)"
        R"("severity":"warning","message":"bad token \ufffd","message_hex":"62616420746f6b656e20e9","id":"bad-token"})"
        "\n"
        R"({"file":"standard input","line":3,"type":"","severity":"error","message":">>>> stack overflow"})"
        "\n",
        placed, bad));
    ASSERT_EQ(placed.size(), 2u);
    // The message member can only show U+FFFD for a byte that is not UTF-8, so message_hex carries
    // the true bytes and takes the place of message.
    EXPECT_EQ(placed[0].finding.text, "bad token \xe9");
    EXPECT_EQ(placed[0].finding.line, 2);
    ASSERT_NE(placed[0].finding.message, nullptr);
    EXPECT_EQ(placed[0].finding.message->id, "bad-token");
    EXPECT_EQ(placed[0].offset, 5);
    // An offset of -1 stands for a finding without a place, as 0 is a real offset.
    EXPECT_EQ(placed[1].offset, -1);
    placed.clear();
    ASSERT_TRUE(parse_placed_findings(R"({"line":2,"type":"Error","message":"x","id":"new-one"})",
                                      placed, bad));
    ASSERT_EQ(placed.size(), 1u);
    // An id unknown to the message table still gives a finding, only with no message attached, so
    // users of the finding have to test the pointer.
    EXPECT_EQ(placed[0].finding.message, nullptr);
    // Each line has one thing wrong: a line number given as a string, no message, an id that is a
    // number, hex of odd length, a negative offset, an offset without a length, an array in place
    // of an object, and JSON cut short.
    for (std::string line :
         {R"({"line":"2","type":"Error","message":"x"})", R"({"line":2,"type":"Error"})",
          R"({"line":2,"type":"Error","message":"x","id":7})",
          R"({"line":2,"type":"Error","message":"x","message_hex":"6"})",
          R"({"line":2,"type":"Error","message":"x","offset":-3,"length":1})",
          R"({"line":2,"type":"Error","message":"x","offset":3})", R"([1,2])", "{"}) {
        placed.clear();
        EXPECT_FALSE(parse_placed_findings(line + "\n", placed, bad)) << line;
        EXPECT_EQ(bad, line);
    }
}

TEST(PlacedDiagnostics, RangesFromTheOffsetsOfTheBytesChecked) {
    // Looks up the message from its text, so that the diagnostic can get its code and token from
    // it.
    auto finding = [](long long line, const char* message, long long offset, long long length) {
        PlacedFinding p;
        p.finding.line = line;
        p.finding.type = "Warning";
        p.finding.text = message;
        p.finding.message = match_message(MessageGroup::finding, "Warning", message);
        p.offset = offset;
        p.length = length;
        return p;
    };
    // Two "_" on one line, after a character of two UTF-16 units, CRLF line
    // ends; a finding at the line end; one of no place.
    std::string text = "\xf0\x9d\x94\xb8 a_b c_d\r\nx\r\n";
    std::vector<Diagnostic> d = placed_diagnostics(
        {finding(1, "'_' outside math mode", 10, 1), finding(1, "'_' outside math mode", 6, 1),
         finding(2, "too many newlines in ...", 15, 0), finding(2, ">>>> stack overflow", -1, 0)},
        text, text);
    ASSERT_EQ(d.size(), 4u);
    struct Want {
        size_t line, start, end_line, end;
        // False when there was no offset and the range is only the whole line, here 0 to 1 without
        // the "\r". A place of length 0 is exact too and gives an empty range.
        bool exact;
    } want[] = {{0, 8, 0, 9, true}, {0, 4, 0, 5, true}, {1, 1, 1, 1, true}, {1, 0, 1, 1, false}};
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].line, want[i].line) << i;
        EXPECT_EQ(d[i].start, want[i].start) << i;
        EXPECT_EQ(d[i].end_line, want[i].end_line) << i;
        EXPECT_EQ(d[i].end, want[i].end) << i;
        EXPECT_EQ(d[i].exact, want[i].exact) << i;
    }
    EXPECT_EQ(d[0].code, "outside-math");
    EXPECT_EQ(d[0].token, "_");
    // The bytes of a Latin-1 file, the editor's text their reading: each
    // byte from 0x80 up is two bytes of the text, one UTF-16 unit.
    d = placed_diagnostics({finding(1, "bad token \xb0", 5, 1), finding(1, "bad token \xb0", 2, 1)},
                           "20\xc2\xb0 5\xc2\xb0\n", "20\xb0 5\xb0\n", Reading::latin1);
    ASSERT_EQ(d.size(), 2u);
    // Byte 5 of the file is the second degree sign. In the text it starts at byte 6, since the
    // first one took two bytes there, yet its UTF-16 column is 5.
    EXPECT_EQ(std::pair(d[0].start, d[0].end), std::pair(size_t{5}, size_t{6}));
    EXPECT_EQ(std::pair(d[1].start, d[1].end), std::pair(size_t{2}, size_t{3}));
    EXPECT_EQ(d[0].message, "bad token \xc2\xb0");
    // A line of megabytes keeps its exact ranges, told in every encoding.
    std::string long_line;
    std::vector<PlacedFinding> many;
    // Each round adds four bytes, or three UTF-16 units, with the "_" last. The offset is taken
    // before the piece is added, so it is the old size plus 3.
    for (int k = 0; k < 1000; ++k) {
        many.push_back(
            finding(1, "'_' outside math mode", static_cast<long long>(long_line.size()) + 3, 1));
        long_line += "\xc3\xa9 _";
    }
    d = placed_diagnostics(many, long_line, long_line);
    ASSERT_EQ(d.size(), 1000u);
    EXPECT_EQ(std::pair(d[999].start, d[999].end),
              std::pair(size_t{3 * 999 + 2}, size_t{3 * 999 + 3}));
    // The diagnostics hold UTF-16 columns, and the text is passed again to convert them: column
    // 3*999+2 = 2999 becomes 4*999+3 = 3999 in UTF-8.
    nlohmann::json told = diagnostics_json(d, long_line, Encoding::utf8);
    EXPECT_EQ(told[999]["range"]["start"]["character"], 4 * 999 + 3);
    EXPECT_EQ(told[999]["range"]["end"]["character"], 4 * 999 + 4);
}

// Places of any offset and length, on texts of broken, long and
// astral characters and CRLF, read as UTF-8 or Latin-1: every range lies
// on the text's lines, its end after its start, in each encoding.
TEST(PlacedDiagnostics, AnyPlaceGivesARangeOnTheText) {
    const std::string texts[] = {"", "a", "\xc3\xa9\r\n\xf0\x9d\x94\xb8x\n",
                                 "\xff\xfe bad \xe2\x82\n\xc3", "x_\r\ny_\n\n"};
    // Added to any offset above zero this would overflow, so the end has to be limited without
    // forming the sum first.
    const long long huge = std::numeric_limits<long long>::max();
    for (const std::string& bytes : texts)
        for (Reading reading : {Reading::utf8, Reading::latin1}) {
            // The places count in the bytes checked, the ranges in the text. For Latin-1 the two
            // differ, as each byte from 0x80 up becomes two.
            const std::string text = reading == Reading::latin1 ? latin1_to_utf8(bytes) : bytes;
            const auto size = static_cast<long long>(bytes.size());
            std::vector<PlacedFinding> all;
            // The offsets lie around the start and the end of the text and far beyond it. For the
            // empty text size - 1 is -1, which is the case of no place.
            for (long long offset : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, size - 1, size, size + 1, huge})
                for (long long length : {0LL, 1LL, 2LL, 5LL, huge}) {
                    PlacedFinding p;
                    p.finding.line = 1;
                    p.finding.type = "Warning";
                    p.finding.text = "'_' outside math mode";
                    p.offset = offset;
                    p.length = length;
                    all.push_back(p);
                }
            const std::vector<Diagnostic> d = placed_diagnostics(all, text, bytes, reading);
            ASSERT_EQ(d.size(), all.size());
            const std::vector<size_t> starts = line_starts(text);
            for (Encoding e : {Encoding::utf8, Encoding::utf16, Encoding::utf32}) {
                const nlohmann::json told = diagnostics_json(d, text, e);
                for (size_t i = 0; i < d.size(); ++i) {
                    const nlohmann::json& r = told[i]["range"];
                    const size_t line = r["start"]["line"], end_line = r["end"]["line"];
                    const size_t start = r["start"]["character"], end = r["end"]["character"];
                    const std::string what = bytes + " #" + std::to_string(i);
                    EXPECT_LT(line, starts.size()) << what;
                    // The end may be one line further than the start can be, since a whole line
                    // may end at the start of the one after it.
                    EXPECT_LE(end_line, starts.size()) << what;
                    // Pairs compare the line first and the column only when the lines are equal.
                    // Equality is allowed, as a range may be empty.
                    EXPECT_TRUE(std::pair(line, start) <= std::pair(end_line, end)) << what;
                    const std::string_view l = text_line(text, starts, line);
                    EXPECT_LE(start, columns(l, l.size(), e)) << what;
                }
            }
        }
}

// The dispatcher's answers, with checks and file writes turned off.
struct Dispatch {
    Session s;
    std::vector<nlohmann::json> sent;
    // The callback holds this, so a Dispatch has to stay where it was built. Neither it nor a
    // class built on it may be copied or moved.
    Dispatch() {
        s.io.write = [this](const std::string& frame) {
            // The 4 skips the empty line that ends the header, and what follows is the body. One
            // that is not JSON throws and fails the test.
            sent.push_back(nlohmann::json::parse(frame.substr(frame.find("\r\n\r\n") + 4)));
        };
        s.io.run_checks = false;
        s.io.write_files = false;
    }
    // Gives the last message sent for this body, or null if there was none. Older messages are
    // cleared first, so an answer to an earlier call can't be mistaken for this one.
    nlohmann::json last(const std::string& body) {
        sent.clear();
        handle_message(s, body);
        return sent.empty() ? nlohmann::json() : sent.back();
    }
};

// The calls run through the life of one session, so their order matters: before initialize a
// request is refused and a notification dropped, a second initialize is an error, and after
// shutdown requests are refused again.
TEST(HandleMessage, ErrorAnswersForEachKindOfBadMessage) {
    Dispatch d;
    EXPECT_EQ(
        d.last(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})")["error"]
                                                                                       ["code"],
        server_not_initialized);
    EXPECT_TRUE(
        d.last(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}})").is_null());
    EXPECT_TRUE(
        d.last(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})").contains("result"));
    // The code tells the layers apart: text that is not JSON, JSON that is no proper request, a
    // method that is unknown, and parameters that don't fit the method. In the last row the name
    // holds a line feed, which would put a second record into the info file.
    struct Case {
        const char* body;
        int code;
    } cases[] = {
        {"{not json", parse_error},
        {"[1,2]", invalid_request},
        {R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})", invalid_request},
        {R"({"jsonrpc":"2.0","id":3,"method":7})", invalid_request},
        {R"({"jsonrpc":"2.0","id":3})", invalid_request},
        {R"({"jsonrpc":"2.0","id":3,"method":"shutdown","params":"x"})", invalid_request},
        {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{}})", invalid_request},
        {R"({"jsonrpc":"2.0","id":5,"method":"no/such"})", method_not_found},
        {R"({"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{}})", invalid_params},
        {R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":1}}})",
         invalid_params},
        {R"({"jsonrpc":"2.0","id":8,"method":"workspace/executeCommand","params":{"command":"rm"}})",
         invalid_params},
        {R"({"jsonrpc":"2.0","id":9,"method":"workspace/executeCommand","params":{"command":"zorvet.addInfoRecord","arguments":[{"uri":"file:///a.tex","key":"skipenv","name":"\\begin{x}"}]}})",
         invalid_params},
        {R"({"jsonrpc":"2.0","id":9,"method":"workspace/executeCommand","params":{"command":"zorvet.addInfoRecord","arguments":[{"uri":"file:///a.tex","key":"blankOK","name":"\\a\nmathenv"}]}})",
         invalid_params},
    };
    for (const Case& c : cases) EXPECT_EQ(d.last(c.body)["error"]["code"], c.code) << c.body;
    // Notifications of the wrong shape or unknown ones get no answer.
    for (const char* body :
         {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":5}})",
          R"({"jsonrpc":"2.0","method":"$/unknown"})",
          R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})"}) {
        // A notification has no id to answer to, so at most the server may log something.
        nlohmann::json got = d.last(body);
        EXPECT_TRUE(got.is_null() || got["method"] == "window/logMessage") << body;
    }
    EXPECT_TRUE(d.last(R"({"jsonrpc":"2.0","id":10,"method":"shutdown"})")["result"].is_null());
    EXPECT_EQ(
        d.last(R"({"jsonrpc":"2.0","id":11,"method":"textDocument/hover","params":{}})")["error"]
                                                                                        ["code"],
        invalid_request);
    d.last(R"({"jsonrpc":"2.0","method":"exit"})");
    // Exit gives 0 because shutdown came before it.
    EXPECT_EQ(d.s.exit_code, 0);
}

// JSON nested far deeper than a message needs is refused with the request's
// id, in a request and a notification alike, and never overflows the stack.
TEST(HandleMessage, DeepNestingIsRefusedNotCopied) {
    Dispatch d;
    d.last(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    // 200000 levels would exhaust the stack if each took a recursive call, so the depth has to be
    // judged before the value is copied or walked.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    nlohmann::json got = d.last(
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"x":)" + deep + "}}");
    EXPECT_EQ(got["id"], 2);
    EXPECT_EQ(got["error"]["code"], invalid_request);
    got = d.last(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":)"
                 R"({"settings":{"zorvet":{"options":)" +
                 deep + "}}}}");
    // A notification can't get an error answer, so the refusal shows up as a log message.
    EXPECT_EQ(got["method"], "window/logMessage");
    // As deep as a client's settings may be, it is taken.
    std::string nested = std::string(200, '[') + std::string(200, ']');
    got = d.last(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"x":)" +
                 nested + "}}");
    // The nesting passed, and the request then fails only for its missing textDocument. Had the
    // depth been refused, the code would be invalid_request.
    EXPECT_EQ(got["error"]["code"], invalid_params);
}

// A session that holds one checked document, its findings from out.
struct OpenDocument : Dispatch {
    std::string uri = "file:///nowhere/zorvet-lsp-test/a.tex";
    // Initializes first, as requests are refused until then, and puts the document straight into
    // the session. No didOpen is sent, so the findings are just those given in out.
    OpenDocument(const std::string& text, const std::string& out, bool markdown = false) {
        std::string caps =
            markdown ? R"({"textDocument":{"hover":{"contentFormat":["markdown"]}}})" : "{}";
        last(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":)" + caps +
             "}}");
        Document& d = s.documents[uri];
        d.uri = uri;
        d.path = "/nowhere/zorvet-lsp-test/a.tex";
        d.is_tex = true;
        // Equal texts mean that the findings still fit the document. A test that changes text
        // alone makes them stale.
        d.text = d.checked = text;
        d.diagnostics = finding_diagnostics(parse_findings(out, {"standard input"}), text);
    }
    // Gives the result member, which is null if the answer was an error.
    nlohmann::json request(const std::string& method, const nlohmann::json& params) {
        nlohmann::json m = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", method}, {"params", params}};
        return last(m.dump())["result"];
    }
};

TEST(Hover, MarkdownShowsTheDocumentsTextAsItIs) {
    // The token holds an autolink and the text has bold marks, so anything left unescaped would be
    // drawn as a link or as markup. Character 3 of the request lies inside the token.
    OpenDocument d("\\begin{<https://x>} **b**\n",
                   "standard input:1: Error: unmatched \\begin{<https://x>}\n", true);
    nlohmann::json got = d.request(
        "textDocument/hover",
        {{"textDocument", {{"uri", d.uri}}}, {"position", {{"line", 0}, {"character", 3}}}});
    std::string value = got["contents"]["value"];
    // Only the message part is compared, up to the note in brackets that follows it.
    EXPECT_EQ(value.substr(0, value.find(" (zorvet")),
              R"(**unmatched \\begin\{\<https\:\/\/x\>\}**)");
}

// A mathenv record is right only if the "_" stands in the body of an environment, as found by
// place_of. With two "_" on the line, one of them outside, it is unclear which was meant and no
// fix is offered. One in a comment is hidden and doesn't count, so the other decides.
TEST(CodeActions, MathenvOnlyWhereTheTokenStandsInTheBody) {
    struct Case {
        const char* what;
        std::string text;
        size_t line;
        std::string fix;  // the environment, "" for no mathenv fix
        // The fix is marked as preferred for align and dmath but not for itemize or tabular, where
        // it is offered without the mark.
        bool preferred;
    } cases[] = {
        {"in align", "\\begin{align}\n a_1\n\\end{align}\n", 2, "align", true},
        {"in itemize", "\\begin{itemize}\n\\item a_1\n\\end{itemize}\n", 2, "itemize", false},
        {"in tabular", "\\begin{tabular}{ll}\n a_1 & b\n\\end{tabular}\n", 2, "tabular", false},
        {"after a \\verb that shows a \\begin", "\\verb|\\begin{align}| a_1\n", 1, "", false},
        {"twice, once outside", "\\begin{align} a_1 \\end{align} b_2\n", 1, "", false},
        {"twice, once in a comment", "\\begin{dmath}\n a_1 % b_2\n\\end{dmath}\n", 2, "dmath",
         true},
        {"outside every environment", "\\begin{document}\na_1\n\\end{document}\n", 2, "", false},
    };
    for (const Case& c : cases) {
        std::string out =
            "standard input:" + std::to_string(c.line) + ": Warning: '_' outside math mode\n";
        OpenDocument d(c.text, out);
        size_t line = c.line - 1;
        // The range is empty and stands at the start of the line, away from the token, and the
        // context lists no diagnostics. The server must go by the line and by the findings it
        // holds.
        nlohmann::json actions = d.request(
            "textDocument/codeAction", {{"textDocument", {{"uri", d.uri}}},
                                        {"range",
                                         {{"start", {{"line", line}, {"character", 0}}},
                                          {"end", {{"line", line}, {"character", 0}}}}},
                                        {"context", {{"diagnostics", nlohmann::json::array()}}}});
        ASSERT_TRUE(actions.is_array()) << c.what;
        std::string fix;
        bool preferred = false;
        for (const nlohmann::json& a : actions) {
            if (!a.contains("command")) continue;  // an edit of the document
            const nlohmann::json& arg = a["command"]["arguments"][0];
            if (arg["key"] != "mathenv") continue;
            fix = arg["name"];
            // The member may be left out, which counts as not preferred.
            preferred = a.value("isPreferred", false);
        }
        EXPECT_EQ(fix, c.fix.empty() ? "" : "\\begin{" + c.fix + "}") << c.what;
        EXPECT_EQ(preferred, c.preferred) << c.what;
    }
}

// The edits of the document come first, each on the range it changes, and
// the record for the info file after them; none once the text has changed.
TEST(CodeActions, DocumentEditsBeforeTheInfoRecord) {
    OpenDocument d("\xc3\xa9 \\LaTeX is\n",
                   "standard input:1: Warning: command \\LaTeX followed by blank\n");
    nlohmann::json params = {
        {"textDocument", {{"uri", d.uri}}},
        {"range",
         {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
        {"context", {{"diagnostics", nlohmann::json::array()}}}};
    nlohmann::json actions = d.request("textDocument/codeAction", params);
    ASSERT_TRUE(actions.is_array());
    std::vector<std::string> titles;
    for (const nlohmann::json& a : actions) titles.push_back(a["title"]);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Write \\LaTeX{}");
    EXPECT_EQ(titles[1], "Write \\LaTeX\\ ");
    EXPECT_EQ(actions[2]["command"]["arguments"][0]["key"], "blankOK");
    // The second edit replaces just the blank after the command, columns 8 to 9: é is 0, a blank
    // 1, and \LaTeX 2 to 7.
    nlohmann::json edit = actions[1]["edit"]["changes"][d.uri][0];
    EXPECT_EQ(edit["newText"], "\\ ");
    EXPECT_EQ(edit["range"]["start"]["character"], 8);  // after \u00e9, one UTF-16 unit
    EXPECT_EQ(edit["range"]["end"]["character"], 9);
    // Now text differs from checked, and the old columns may point at other characters, so the
    // edits have to go. The info record depends on the command's name alone and stays.
    d.s.documents[d.uri].text += "x";
    actions = d.request("textDocument/codeAction", params);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].contains("command"));
}

}  // namespace
}  // namespace zorvet
