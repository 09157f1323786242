/*
 * Checks the scanner token by token: scan() puts a string into a temporary file, feeds it to
 * yylex() through yyin and collects types and kept bytes, which the tests compare with lists
 * written out by hand. Tables of cases drive one parameterized test; the tests behind them cover
 * state left by an earlier input and tokens or lines of 150000 bytes and more. The scanner's state
 * is global, so reset_lex() and the setting of yyin must come before the first yylex() of an
 * input, and yyin goes back to null afterwards. The pipe test drives yylex() itself, since scan()
 * reads from an ordinary file.
 */
#include "src/lex.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "src/token.hpp"

namespace zorvet {
namespace {

// Equality compares the type and all bytes of the text by length, so a NUL inside a token counts
// like any other byte.
struct Tok {
    int type;
    std::string text;
    bool operator==(const Tok&) const = default;
};

// GoogleTest prints a token with this when a comparison fails. Bytes outside printable ASCII
// appear in hex, so a line feed shows as <0A> and cannot break up the message.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    std::string shown;
    for (char ch : t.text) {
        // Where char is signed, the byte C3 would be negative and "%02X" would print FFFFFFC3, too
        // long for the buffer below.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            shown += hex;
        }
    }
    return os << token_type2string(t.type) << " '" << shown << "'";
}

// Scans a whole input; the texts are the kept bytes, NUL included as read.
std::vector<Tok> scan(const std::string& input) {
    reset_lex();
    std::FILE* f = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), f);
    // A stream that was just written must be repositioned before it is read; this also takes the
    // scanner to the first byte.
    std::rewind(f);
    yyin = f;
    std::vector<Tok> out;
    while (int type = yylex()) {
        // A token can be longer than what the scanner keeps of it, so no more than lex_kept_bytes
        // are read from yytext. The explicit length also carries a NUL into the string, where a
        // plain C string would end.
        std::size_t n = yyleng < lex_kept_bytes ? yyleng : lex_kept_bytes;
        out.push_back({type, std::string(yytext, n)});
    }
    EXPECT_EQ(yylex(), 0) << "a call after the end returns 0 again";
    // Closed only after the extra yylex() call above, which may still read from the file; yyin is
    // then cleared so that it does not dangle.
    std::fclose(f);
    yyin = nullptr;
    return out;
}

// The name becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores. An empty token list means that the input yields nothing.
struct Case {
    const char* name;
    std::string input;
    std::vector<Tok> tokens;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string BS = "\\";
// Built from a count and a character, because a string made from the literal "\0" would end at
// once and be empty.
const std::string NUL(1, '\0');

class ScannerCases : public testing::TestWithParam<Case> {};

// Runs once for each case of the tables below, each with a scan of its own.
TEST_P(ScannerCases, YieldsTheTokens) {
    const Case& c = GetParam();
    EXPECT_EQ(scan(c.input), c.tokens);
}

// The cases one to a line or two, as a reader scans them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Environments, ScannerCases,
    testing::Values(
        Case{"begin", R"(\begin{itemize})", {{BeginEnv, R"(\begin{itemize})"}}},
        Case{"end_with_blank", R"(\end {x})", {{EndEnv, R"(\end {x})"}}},
        Case{"begin_with_tab", "\\begin\t{x}", {{BeginEnv, "\\begin\t{x}"}}},
        Case{"blanks_inside_name", R"(\begin{ figure* })", {{BeginEnv, R"(\begin{ figure* })"}}},
        Case{"inner_brace_is_name_byte", R"(\begin{a{b}c})",
             {{BeginEnv, R"(\begin{a{b})"}, {Letter, "c"}, {CloseBrace, "}"}}},
        Case{"open_brace_at_end", R"(\begin{)", {{ErrBegEnd, R"(\begin)"}, {OpenBrace, "{"}}},
        Case{"empty_name", R"(\begin {})",
             {{ErrBegEnd, R"(\begin )"}, {OpenBrace, "{"}, {CloseBrace, "}"}}},
        Case{"name_cut_by_line_feed", "\\begin{abc\n",
             {{ErrBegEnd, R"(\begin{abc)"}, {Newline, "\n"}}},
        Case{"name_cut_by_bracket", R"(\begin{a]b})",
             {{ErrBegEnd, R"(\begin{a)"}, {CloseBracket, "]"}, {Letter, "b"}, {CloseBrace, "}"}}},
        Case{"line_feed_before_brace", "\\begin\n{x}",
             {{ErrBegEnd, R"(\begin)"}, {Newline, "\n"}, {OpenBrace, "{"}, {Letter, "x"},
              {CloseBrace, "}"}}},
        Case{"starred_word", R"(\begin*{x})",
             {{Macro, R"(\begin*)"}, {OpenBrace, "{"}, {Letter, "x"}, {CloseBrace, "}"}}},
        Case{"end_alone", R"(\end)", {{ErrBegEnd, R"(\end)"}}},
        Case{"longer_word", R"(\beginning\endinput)",
             {{Macro, R"(\beginning)"}, {Macro, R"(\endinput)"}}},
        Case{"cr_inside_name_is_kept", "\\begin{a\r}\r\n",
             {{BeginEnv, "\\begin{a\r}"}, {Newline, "\n"}}},
        Case{"nul_inside_name", "\\begin{a" + NUL + "b}", {{BeginEnv, "\\begin{a" + NUL + "b}"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A backslash before a star, a digit, a line feed, a high byte or the end is an error token of
// that one byte, and what follows is scanned by itself: "\1" gives ErrBackslash and then Other
// "1". A command word takes at most one star, so "\section**" leaves the second star as Other.
INSTANTIATE_TEST_SUITE_P(
    MathAndBackslash, ScannerCases,
    testing::Values(
        Case{"dollars", "$$", {{Dollar, "$"}, {Dollar, "$"}}},
        Case{"short_math", R"(\(x\))",
             {{OpenShortMath, R"(\()"}, {Letter, "x"}, {CloseShortMath, R"(\))"}}},
        Case{"long_math", R"(\[x\])",
             {{OpenLongMath, R"(\[)"}, {Letter, "x"}, {CloseLongMath, R"(\])"}}},
        Case{"line_break_with_option", R"(\\[1em])",
             {{Other, R"(\\)"}, {OpenBracket, "["}, {Other, "1"}, {Letter, "e"}, {Letter, "m"},
              {CloseBracket, "]"}}},
        Case{"backslash_blank", "\\ x", {{Other, "\\ "}, {Letter, "x"}}},
        Case{"control_symbols", R"(\,\%\@)", {{Other, R"(\,)"}, {Other, R"(\%)"}, {Other, R"(\@)"}}},
        Case{"at_word", R"(\@foo*)", {{Macro, R"(\@foo*)"}}},
        Case{"backslash_star", R"(\*)", {{ErrBackslash, BS}, {Other, "*"}}},
        Case{"backslash_digit", R"(\1)", {{ErrBackslash, BS}, {Other, "1"}}},
        Case{"backslash_line_feed", "\\\n", {{ErrBackslash, BS}, {Newline, "\n"}}},
        Case{"backslash_high_byte", "\\\xC3\xA9",
             {{ErrBackslash, BS}, {Other, "\xC3"}, {Other, "\xA9"}}},
        Case{"backslash_at_end", BS, {{ErrBackslash, BS}}},
        Case{"accent", R"(\'e)", {{Macro, R"(\')"}, {Letter, "e"}}},
        Case{"caret_accent", R"(\^o)", {{Macro, R"(\^)"}, {Letter, "o"}}},
        Case{"second_star", R"(\section**)", {{Macro, R"(\section*)"}, {Other, "*"}}},
        Case{"words_near_begin_and_end", R"(\be*\e\en{x}\endx*\beginx)",
             {{Macro, R"(\be*)"}, {Macro, R"(\e)"}, {Macro, R"(\en)"}, {OpenBrace, "{"},
              {Letter, "x"}, {CloseBrace, "}"}, {Macro, R"(\endx*)"}, {Macro, R"(\beginx)"}}},
        Case{"word_then_star_at_end", R"(\emph*)", {{Macro, R"(\emph*)"}}},
        Case{"word_at_end", R"(\emph)", {{Macro, R"(\emph)"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The byte behind "\verb" or "\verb*" is the delimiter, unless it is a blank, a tab or a line
// feed. In "\verb**x*y" the first star belongs to the command, the second opens the argument, the
// third closes it, and only "y" is left as a token. In "\verbatim" the delimiter is "a"; no second
// "a" comes before the line feed, hence ErrVerbNL.
INSTANTIATE_TEST_SUITE_P(
    Verb, ScannerCases,
    testing::Values(
        Case{"argument_yields_nothing", R"(\verb+x+y)", {{Letter, "y"}}},
        Case{"blank_after_verb", R"(\verb x)", {{ErrVerbSpace, R"(\verb )"}, {Letter, "x"}}},
        Case{"argument_broken_by_line_feed", "\\verb+x\ny", {{ErrVerbNL, "\n"}, {Letter, "y"}}},
        Case{"line_feed_after_verb", "\\verb\n", {{ErrVerbSpace, "\\verb\n"}}},
        Case{"carriage_return_is_delimiter", "\\verb\r\n", {{ErrVerbNL, "\n"}}},
        Case{"starred_argument", R"(\verb*+a b+)", {}},
        Case{"starred_blank", R"(\verb* x)", {{ErrVerbSpace, R"(\verb* )"}, {Letter, "x"}}},
        Case{"tab_after_verb", "\\verb\tx", {{ErrVerbSpace, "\\verb\t"}, {Letter, "x"}}},
        Case{"letter_delimiter", "\\verbatim\n", {{ErrVerbNL, "\n"}}},
        Case{"star_delimiter", R"(\verb**x*y)", {{Letter, "y"}}},
        Case{"verb_at_end", R"(\verb)",
             {{Macro, R"(\v)"}, {Letter, "e"}, {Letter, "r"}, {Letter, "b"}}},
        Case{"verb_star_at_end", R"(\verb*)", {}},
        Case{"ends_inside_argument", R"(\verb+ab)", {}},
        Case{"ve_is_no_word", R"(\ve)", {{Macro, R"(\v)"}, {Letter, "e"}}},
        Case{"vex_is_a_word", R"(\vex*)", {{Macro, R"(\vex*)"}}},
        Case{"v_takes_no_star", R"(\v*)", {{Macro, R"(\v)"}, {Other, "*"}}},
        Case{"other_v_words", R"(\va\verx\Verb)",
             {{Macro, R"(\va)"}, {Macro, R"(\verx)"}, {Macro, R"(\Verb)"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A comment token reaches over its line feed and the indent of the next line, but a carriage
// return stops it. Without a line feed "%" is Other and the rest is ordinary text. Carriage
// returns yield no token here, and a character of two bytes gives two Other tokens.
INSTANTIATE_TEST_SUITE_P(
    Text, ScannerCases,
    testing::Values(
        Case{"comment_takes_next_indent", "%comment\n  \t x", {{Comment, "%comment\n  \t "}, {Letter, "x"}}},
        Case{"comment_stops_at_cr", "%a\n\r x", {{Comment, "%a\n"}, {Space, " "}, {Letter, "x"}}},
        Case{"percent_without_line_feed", "%abc",
             {{Other, "%"}, {Letter, "a"}, {Letter, "b"}, {Letter, "c"}}},
        Case{"percent_last_line_rescanned", "x\n%$\\verb", 
             {{Letter, "x"}, {Newline, "\n"}, {Other, "%"}, {Dollar, "$"}, {Macro, R"(\v)"},
              {Letter, "e"}, {Letter, "r"}, {Letter, "b"}}},
        Case{"escaped_percent", R"(\%x)", {{Other, R"(\%)"}, {Letter, "x"}}},
        Case{"blanks_and_tab", "  \t ", {{Space, " "}, {Space, " "}, {Other, "\t"}, {Space, " "}}},
        Case{"crlf", "\r\n", {{Newline, "\n"}}},
        Case{"two_byte_character", "\xC3\xA9", {{Other, "\xC3"}, {Other, "\xA9"}}},
        Case{"hashes", "#1 ## #a",
             {{Other, "#1"}, {Space, " "}, {Other, "##"}, {Space, " "}, {Hash, "#"}, {Letter, "a"}}},
        Case{"digits", "123", {{Other, "1"}, {Other, "2"}, {Other, "3"}}},
        Case{"bar_see", "|see{x}", {{Other, "|see"}, {OpenBrace, "{"}, {Letter, "x"}, {CloseBrace, "}"}}},
        Case{"bar_alone", "|s", {{Other, "|"}, {Letter, "s"}}},
        Case{"bar_se_at_end", "|se", {{Other, "|"}, {Letter, "s"}, {Letter, "e"}}},
        Case{"nul_byte", NUL, {{Other, NUL}}},
        Case{"signs", "^_[]{}", {{Up, "^"}, {Down, "_"}, {OpenBracket, "["}, {CloseBracket, "]"},
                                 {OpenBrace, "{"}, {CloseBrace, "}"}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Scanner, NextInputStartsInNormalCondition) {
    // This input ends inside an open argument. If that condition outlived it, the "ab" of the next
    // scan would be swallowed as more of the argument.
    EXPECT_EQ(scan(R"(\verb+ab)"), std::vector<Tok>{});
    EXPECT_EQ(scan("ab"), (std::vector<Tok>{{Letter, "a"}, {Letter, "b"}}));
}

// Tokens far longer than the buffer are one token each; only their first
// bytes are kept, and the bytes behind them are scanned on correctly.
TEST(Scanner, HugeTokensAreOneTokenEach) {
    const std::size_t n = 300000;
    struct Big {
        std::string input;
        int type;
        std::size_t length;
        std::string kept_prefix;
        std::size_t tokens = 2;  // with the closing "$"
    };
    const std::string name(n, 'n');
    const std::string blanks(n, ' ');
    const std::string body(n, 'c');
    // In the third case "]" cuts the name short and is a token itself, so three tokens come:
    // ErrBegEnd, CloseBracket and Dollar.
    const std::vector<Big> cases = {
        {"\\" + name + "x", Macro, n + 2, "\\nnn"},
        {"\\begin{" + name + "}", BeginEnv, n + 8, "\\begin{nnn"},
        {"\\begin{" + name + "]", ErrBegEnd, n + 7, "\\begin{nnn", 3},
        {"\\end" + blanks + "{x}", EndEnv, n + 7, "\\end   "},
        {"%" + body + "\n" + blanks, Comment, n + n + 2, "%ccc"},
    };
    for (const Big& b : cases) {
        // The "$" shows where the long token ended: one byte too many would swallow it, one too
        // few would leave an extra token.
        auto toks = scan(b.input + "$");
        // Stops the test here on a wrong count, so that toks[0] and toks.back() are not used on an
        // empty list.
        ASSERT_EQ(toks.size(), b.tokens) << b.kept_prefix;
        EXPECT_EQ(toks[0].type, b.type);
        EXPECT_EQ(toks[0].text.size(), lex_kept_bytes);
        // The size alone would also fit if the last bytes were kept; the prefix shows that they
        // are the first.
        EXPECT_EQ(toks[0].text.substr(0, b.kept_prefix.size()), b.kept_prefix);
        EXPECT_EQ(toks.back(), (Tok{Dollar, "$"}));
    }
}

// A last line that begins with "%" and has no line feed is no comment: all of
// its bytes are scanned again as text, however long it is.
TEST(Scanner, LongPercentLineWithoutLineFeedIsRescanned) {
    const std::string line = "%" + std::string(200000, 'a') + "$";
    auto toks = scan(line);
    // One token for "%", 200000 letters and one for "$".
    ASSERT_EQ(toks.size(), 200002u);
    EXPECT_EQ(toks.front(), (Tok{Other, "%"}));
    EXPECT_EQ(toks[1], (Tok{Letter, "a"}));
    EXPECT_EQ(toks.back(), (Tok{Dollar, "$"}));
}

TEST(Scanner, LongVerbArgumentYieldsNothing) {
    // The bar is the delimiter, so 300000 bytes pass without a token, and scanning resumes right
    // behind the second bar.
    auto toks = scan("\\verb|" + std::string(300000, 'x') + "|y");
    EXPECT_EQ(toks, (std::vector<Tok>{{Letter, "y"}}));
}

}  // namespace
}  // namespace zorvet

namespace zorvet {
namespace {

// The same rescan from a pipe, which cannot be read again: the scanner then
// holds the line.
TEST(Scanner, LongPercentLineFromPipeIsRescanned) {
#ifdef _WIN32
    GTEST_SKIP() << "the pipe comes from cat, a POSIX program; windows.spill pipes such a line "
                    "into the Windows build";
#else
    // mkstemp() writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/zorvet-lex-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string line = "%" + std::string(150000, 'a') + "$";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
    reset_lex();
    // The shell's cat puts a real pipe between the file and the scanner; opening the file directly
    // would give a stream that can be rewound.
    std::FILE* p = popen((std::string("cat ") + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    yyin = p;
    // The count and the two outer types are enough to tell whether the line was rescanned, without
    // storing 150002 tokens.
    std::size_t count = 0;
    int first = 0, last = 0;
    while (int type = yylex()) {
        if (count == 0) first = type;
        last = type;
        ++count;
    }
    // Waits for cat to end, so the file is removed only when nothing reads it any more.
    pclose(p);
    unlink(path);
    yyin = nullptr;
    // "%", 150000 letters and "$"; a line taken as one comment would give far fewer.
    EXPECT_EQ(count, 150002u);
    EXPECT_EQ(first, Other);
    EXPECT_EQ(last, Dollar);
#endif
}

}  // namespace
}  // namespace zorvet
