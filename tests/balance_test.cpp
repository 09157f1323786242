// Pair matching: the pairing rule and the two environment-text converters.
#include "src/balance.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorvet {
namespace {

// `result` is compared as a number, so a match must return exactly 1, not just some nonzero value.
struct Pair_Case {
    const char* open;
    const char* close;
    int result;
};

// The documented table, then further cases of each rule.
constexpr Pair_Case pair_cases[] = {
    {"$", "$", 1},
    {"$$", "$", 1},  // first characters only
    {"{", "}", 1},
    {"}", "{", 0},
    {"{", R"(\))", 0},
    {R"(\()", R"(\))", 1},
    {R"(\()", R"(\])", 0},
    {R"(\[)", R"(\])", 1},
    {"[", "]", 0},
    {R"(\begin{figure})", R"(\end{figure})", 1},
    {R"(\begin{figure})", R"(\end{figure*})", 0},
    {R"(\begin{figure})", R"(\end{Figure})", 0},
    {R"(\end{figure})", R"(\begin{figure})", 0},
    {"", "}", 0},
    // Rule 1: any texts whose first characters are dollars.
    {"$", "$$", 1},
    {"$$", "$$", 1},
    {"$x", "$y", 1},
    {"$", "", 0},
    {"$", "}", 0},
    {"{", "$", 0},
    {R"(\))", "$", 0},
    // Rules 2 to 4: whole texts, nothing after the delimiter.
    {"{", "}}", 0},
    {"{{", "}", 0},
    {"{ ", "}", 0},
    {R"(\()", R"(\)x)", 0},
    {R"(\[)", R"(\]])", 0},
    {R"(\[)", R"(\))", 0},
    {R"(\))", R"(\()", 0},
    {R"(\])", R"(\[)", 0},
    {"(", ")", 0},
    {"$", R"(\))", 0},
    {R"(\()", "$", 0},
    {"{", "", 0},
    {"", "", 0},
    // Rule 5: the rests after "\begin{" and "\end{" must be equal.
    {R"(\begin{})", R"(\end{})", 1},
    {R"(\begin{)", R"(\end{)", 1},
    {R"(\begin{a}x)", R"(\end{a}x)", 1},
    {R"(\begin{a}x)", R"(\end{a})", 0},
    {R"(\begin{a})", R"(\end{a}x)", 0},
    {R"(\begin{figure})", R"(\end{table})", 0},
    {R"(\begin {figure})", R"(\end{figure})", 0},  // blank before the brace
    {R"(\begin{figure})", R"(\end {figure})", 0},
    {R"(\begin{figure})", "}", 0},
    {R"(\begin{figure})", R"(\begin{figure})", 0},
    {R"(\Begin{figure})", R"(\end{figure})", 0},
    {R"(\begin{figure})", R"(\End{figure})", 0},
    {"{", R"(\end{figure})", 0},
};

// The environment rows show that the whole rest of the text counts: "\begin{a}x" and "\end{a}x"
// both leave "a}x" and match, while "\end{a}" leaves "a}" and does not. No closing brace is
// required, so "\begin{" and "\end{" match with two empty rests.
TEST(IsBalancedPair, Table) {
    for (const Pair_Case& c : pair_cases)
        EXPECT_EQ(is_balanced_pair(c.open, c.close), c.result)
            << "open '" << c.open << "', close '" << c.close << "'";
}

TEST(IsBalancedPair, CloserNeverPairsAsFirstArgument) {
    for (const Pair_Case& c : pair_cases) {
        // Only matching rows can be swapped. A row with result 0 may well match the other way
        // round, as "}" and "{" do.
        if (c.result != 1 || c.open[0] == '$') continue;  // "$" is both
        EXPECT_EQ(is_balanced_pair(c.close, c.open), 0)
            << "open '" << c.close << "', close '" << c.open << "'";
    }
}

// Text handed to a converter and the whole text expected back.
struct Convert_Case {
    const char* text;
    const char* result;
};

// Only the leading "\end{" is exchanged. What follows is kept unread, even an empty rest or more
// text after the first "}".
constexpr Convert_Case begin_from_end_cases[] = {
    {R"(\end{figure})", R"(\begin{figure})"},
    {R"(\end{figure*})", R"(\begin{figure*})"},
    {R"(\end{)", R"(\begin{)"},
    {R"(\end{a}b{c})", R"(\begin{a}b{c})"},
};

constexpr Convert_Case end_from_begin_cases[] = {
    {R"(\begin{verbatim})", R"(\end{verbatim})"},
    {R"(\begin{)", R"(\end{)"},
    {R"(\begin{comment}x)", R"(\end{comment}x)"},
};

// Each result is compared before the next call, which reuses the buffer.
TEST(Converters, BeginFromEnd) {
    for (const Convert_Case& c : begin_from_end_cases)
        EXPECT_STREQ(transient_begin_token_from_end_token(c.text), c.result) << c.text;
}

TEST(Converters, EndFromBegin) {
    for (const Convert_Case& c : end_from_begin_cases)
        EXPECT_STREQ(transient_end_token_from_begin_token(c.text), c.result) << c.text;
}

// Both calls return the same address, so the first pointer reads "\begin{table}" after the second
// call. A caller that needs a result for longer must copy it before converting again.
TEST(Converters, SameBufferOverwritten) {
    const char* first = transient_begin_token_from_end_token(R"(\end{figure})");
    const char* second = transient_begin_token_from_end_token(R"(\end{table})");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, R"(\begin{table})");

    const char* e1 = transient_end_token_from_begin_token(R"(\begin{verbatim})");
    const char* e2 = transient_end_token_from_begin_token(R"(\begin{comment})");
    EXPECT_EQ(e1, e2);
    EXPECT_STREQ(e1, R"(\end{comment})");
}

// The first result is checked only after the other converter has run, so a buffer shared by the
// two would show here. Callers may hold one result of each kind at the same time.
TEST(Converters, BuffersAreSeparate) {
    const char* b = transient_begin_token_from_end_token(R"(\end{figure})");
    const char* e = transient_end_token_from_begin_token(R"(\begin{verbatim})");
    EXPECT_NE(b, e);
    EXPECT_STREQ(b, R"(\begin{figure})");
    EXPECT_STREQ(e, R"(\end{verbatim})");
}

TEST(Converters, LongestTokenText) {
    // A 256-character "\end{" text gives a 258-character "\begin{" text.
    std::string name(256 - 6, 'x');
    // "\end{" and "}" take 6 characters, which leaves 250 for the name. The result has 7 + 250 + 1
    // = 258 characters, so its buffer needs 259 bytes with the NUL.
    std::string end_text = R"(\end{)" + name + "}";
    ASSERT_EQ(end_text.size(), 256u);
    EXPECT_EQ(std::string(transient_begin_token_from_end_token(end_text.c_str())),
              R"(\begin{)" + name + "}");
    // This direction shrinks the text: 8 characters surround a name of 248, and the result has 5 +
    // 248 + 1 = 254.
    std::string begin_text = R"(\begin{)" + std::string(256 - 8, 'y') + "}";
    ASSERT_EQ(begin_text.size(), 256u);
    EXPECT_EQ(std::string(transient_end_token_from_begin_token(begin_text.c_str())),
              R"(\end{)" + std::string(256 - 8, 'y') + "}");
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test run, and
// searches the child's standard error for the pattern. The pattern is a regular expression, hence
// the escaped backslashes and brace. The brace belongs to the required prefix: "\end {figure}" and
// a bare "\begin" are both refused.
TEST(ConvertersDeathTest, WrongPrefixIsInternalError) {
    EXPECT_EXIT(transient_begin_token_from_end_token(R"(\begin{figure})"),
                testing::ExitedWithCode(1), R"(internal error token not \\end\{ token)");
    EXPECT_EXIT(transient_begin_token_from_end_token(R"(\end {figure})"),
                testing::ExitedWithCode(1), R"(token not \\end\{ token)");
    EXPECT_EXIT(transient_begin_token_from_end_token(""), testing::ExitedWithCode(1),
                R"(token not \\end\{ token)");
    EXPECT_EXIT(transient_end_token_from_begin_token(R"(\end{figure})"), testing::ExitedWithCode(1),
                R"(internal error token is not \\begin token)");
    EXPECT_EXIT(transient_end_token_from_begin_token(R"(\begin)"), testing::ExitedWithCode(1),
                R"(token is not \\begin token)");
}

// The numbers 44 and 59 are part of the expected messages, so a change of the numbers the
// converters print must be repeated here.
TEST(ConvertersDeathTest, InternalErrorNamesUnitAndLine) {
    EXPECT_EXIT(transient_begin_token_from_end_token("x"), testing::ExitedWithCode(1),
                R"(in "balance", line 44)");
    EXPECT_EXIT(transient_end_token_from_begin_token("x"), testing::ExitedWithCode(1),
                R"(in "balance", line 59)");
}

}  // namespace
}  // namespace zorvet
