/*
 * Feeds short source texts to the token automata behind run_FSAs and compares the exact warning
 * lines that come out. tokens_of cuts a text into tokens; feed numbers them, puts each into the
 * global `token` and calls run_FSAs once for it. Reports gather in the message list until
 * warnings() prints and captures them. The list, the option flags and the automata are global
 * state, so a test with several inputs calls SetUp between them.
 */
#include "src/FSA.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "src/info.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

constexpr const char* suspect = R"(suspect '{'; \ missing?)";
constexpr const char* protect = R"(command \protect not followed directly by \)";
constexpr const char* unprotected = "UTF8 string(s) unprotected";

// Builds the line print_message writes for a stored warning, so a change of layout there must be
// made here too.
std::string warning(int line, std::string_view text) {
    return "t.tex:" + std::to_string(line) + ": Warning: " + std::string(text) + "\n";
}

std::string blank_after(int line, std::string_view command) {
    return warning(line, "command " + std::string(command) + " followed by blank");
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A string_view has no NUL at its end, so one is added; the text must leave room for it. The
// number stays 0 until feed sets it.
Token make_token(int type, std::string_view text, long long line) {
    Token t{};
    t.type = type;
    std::memcpy(t.text, text.data(), text.size());
    t.text[text.size()] = '\0';
    t.line = line;
    return t;
}

// Signs with a type of their own, alone and after a backslash.
constexpr std::string_view signs = " \n{}[]$^_";
// Parallel to `signs`: "{" stands at index 2 there, and sign_types[2] is OpenBrace.
constexpr int sign_types[] = {Space,        Newline, OpenBrace, CloseBrace, OpenBracket,
                              CloseBracket, Dollar,  Up,        Down};
constexpr std::string_view math_signs = "()[]";
constexpr int math_types[] = {OpenShortMath, CloseShortMath, OpenLongMath, CloseLongMath};

// Cuts source text into tokens the way the scanner does for the inputs used
// here: one token per letter, blank, sign and byte from 0x80, control words
// whole, "\\" as one Other token; "%" drops the rest of its line like a comment.
std::vector<Token> tokens_of(std::string_view src, long long line) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < src.size();) {
        const char c = src[i];
        if (c == '%') {
            while (i < src.size() && src[i] != '\n') ++i;
            // Steps over the newline as well, so a comment yields no Newline token: "a{%c\nx"
            // gives "a", "{" and "x", with "x" on the next line. A comment that ends the text
            // moves `i` past the end, which stops the loop.
            ++i;
            ++line;
            continue;
        }
        if (c == '\\' && i + 1 < src.size()) {
            std::size_t j = i + 1;
            while (j < src.size() && is_letter(src[j])) ++j;
            int type = Macro;
            // No letter follows the backslash, so the token is the backslash and one more
            // character.
            if (j == i + 1) {
                const std::size_t k = math_signs.find(src[i + 1]);
                type = k == std::string_view::npos ? Other : math_types[k];
                j = i + 2;
            }
            out.push_back(make_token(type, src.substr(i, j - i), line));
            i = j;
            continue;
        }
        const std::size_t k = signs.find(c);
        const int type = k != std::string_view::npos ? sign_types[k]
                         : is_letter(c)              ? Letter
                                                     : Other;
        out.push_back(make_token(type, src.substr(i, 1), line));
        // Counted after the push, so a Newline token bears the line it ends.
        if (c == '\n') ++line;
        ++i;
    }
    return out;
}

class Automata : public testing::Test {
  protected:
    // Tests also call this by hand between inputs, because produce_messages prints the stored
    // warnings without removing them.
    void SetUp() override {
        file_name = "t.tex";
        allow_blank_after_command = false;
        allow_unprot_UTF8 = false;
        fill_info_list();
        init_message_list();
        init_FSAs();
        number = 0;
        line = 1;
    }
    void TearDown() override {
        allow_blank_after_command = false;
        allow_unprot_UTF8 = false;
    }

    // Feeds the tokens one by one through the driver, as dispatch does; lines
    // and numbers go on from the previous feed.
    void feed(std::string_view src, int math_level = 0) {
        // tokens_of advances only its own copy of `line`; the member moves on below, by the
        // newlines in the text, including those that end comments. Rising numbers matter because
        // the stored warnings are sorted by them.
        for (const Token& t : tokens_of(src, line)) {
            token = t;
            token.number = ++number;
            run_FSAs(math_level, has_parameter_record(token.text));
        }
        for (char c : src)
            if (c == '\n') ++line;
    }

    // An input must give fewer than 20 warnings: report() turns the twentieth into the "too many
    // messages" error.
    std::string warnings() {
        testing::internal::CaptureStdout();
        produce_messages();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    long long number = 0;
    long long line = 1;
};

struct Case {
    const char* input;
    std::string expected;
};

// A letter, "{" and then a token other than a command make the warning, and "@" before the word
// prevents it. In "ab{x{y" the "x" both completes the first finding and begins the second. "a{"
// stays silent because no token follows the brace.
TEST_F(Automata, SuspectBraceAfterWord) {
    const Case cases[] = {
        {"textbf{bold}", warning(1, suspect)},
        {R"(\textbf{bold})", ""},
        {R"(foo{\bar})", ""},
        {"foo {bar}", ""},
        {"f{1}", warning(1, suspect)},
        {"a{}", warning(1, suspect)},
        {"ab{x{y", warning(1, suspect) + warning(1, suspect)},
        {"@article{key", ""},
        {"x@ab{c", ""},
        {"x^{2}", ""},
        {"a{", ""},
        {"a{\nb", warning(1, suspect)},
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.input);
        EXPECT_EQ(warnings(), c.expected) << c.input;
    }
}

// The warning takes the line of the token after the brace.
TEST_F(Automata, SuspectBraceWarningCarriedByTokenAfterBrace) {
    feed("a{%comment\nx");
    EXPECT_EQ(warnings(), warning(2, suspect));
}

// Only a control word satisfies \protect: "\\" is an Other token and draws the warning. At the end
// of the input there is no next token to judge, so nothing is reported.
TEST_F(Automata, ProtectNotFollowedByCommand) {
    const Case cases[] = {
        {R"(\protect\foo)", ""},
        {R"(\protect\protect\foo)", ""},
        {R"(\protect \foo)", warning(1, protect)},
        {R"(\protect\\)", warning(1, protect)},
        {"\\protect\n\\foo", warning(1, protect)},
        {R"(\protect)", ""},
        {R"(\protection{x})", ""},
        {R"(\protect{x})", warning(1, protect)},
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.input);
        EXPECT_EQ(warnings(), c.expected) << c.input;
    }
}

// Tab, \v, \f and \r reach the automaton as Other tokens, so a test of the type Space or Newline
// alone would miss them. Two blanks after one command give one warning.
TEST_F(Automata, CommandFollowedByBlank) {
    const Case cases[] = {
        {R"(\LaTeX is)", blank_after(1, R"(\LaTeX)")},
        {R"(\LaTeX{} is)", ""},
        {"\\foo\n", blank_after(1, R"(\foo)")},
        {"\\foo% comment\nx", ""},
        {"\\foo\tx", blank_after(1, R"(\foo)")},
        {"\\foo\vx", blank_after(1, R"(\foo)")},
        {"\\foo\fx", blank_after(1, R"(\foo)")},
        {"\\foo\rx", blank_after(1, R"(\foo)")},
        {R"(\foo\bar x)", blank_after(1, R"(\bar)")},
        {R"(\foo  x)", blank_after(1, R"(\foo)")},
        {R"(\item x)", ""},
        {R"(\label{x} y)", ""},
        {R"(\ensuremath x)", ""},
        {R"(\newcommand x)", ""},
        {R"(\foo\\ x)", ""},
        {R"(\foo)", ""},
        // A byte from 0x80 is no blank, whatever a signed char makes of it.
        {"\\foo\xA0x", ""},
        {"\\foo\u00e4", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.input);
        EXPECT_EQ(warnings(), c.expected) << c.input;
    }
}

// The "%s" is filled from the token stored with the report, so seeing \foo in the text shows that
// the command was stored and not the newline after it.
TEST_F(Automata, CommandFollowedByBlankCarriesTheCommand) {
    feed("x\n\\foo\n");
    EXPECT_EQ(warnings(), blank_after(2, R"(\foo)"));
}

TEST_F(Automata, CommandFollowedByBlankInMathOrAllowed) {
    feed(R"(\alpha x)", 1);
    feed(R"(\beta x)", 4);
    EXPECT_EQ(warnings(), "");

    SetUp();
    // Must follow SetUp, which clears the flag.
    allow_blank_after_command = true;
    feed(R"(\LaTeX is)");
    EXPECT_EQ(warnings(), "");
}

// The math level that counts is the one passed with the blank.
TEST_F(Automata, CommandFollowedByBlankUsesLevelOfTheBlank) {
    // Two feeds, because one feed passes the same math level with each of its tokens.
    feed(R"(\alpha)", 1);
    feed(" ", 0);
    EXPECT_EQ(warnings(), blank_after(1, R"(\alpha)"));

    SetUp();
    feed(R"(\alpha)", 0);
    feed(" ", 1);
    EXPECT_EQ(warnings(), "");
}

// Two characters from 0x80 make a run when no ASCII character stands between them at depth 0; a
// braced group or a stray "}" does not part them. The report waits for a newline outside braces,
// comes once per line, and is dropped when "\\" ends the run first.
TEST_F(Automata, UnprotectedUTF8Run) {
    const Case cases[] = {
        {"caf\u00e9\n", ""},
        {"Gr\u00f6\u00dfe\n", warning(1, unprotected)},
        {"{Gr\u00f6\u00df"
         "e}\n",
         ""},
        {"Gr\u00f6\u00dfe\\\\\n", ""},
        {"Gr\u00f6\u00dfe\\\\ \u00e4\u00f6\n", warning(1, unprotected)},
        {"\u00e4{x}\u00f6\n", warning(1, unprotected)},
        {"\u00e4}\u00f6\n", warning(1, unprotected)},
        {"\u20ac\u20ac\n", warning(1, unprotected)},
        {"Gr\u00f6\u00dfe", ""},
        {"\u00f6\u00df \u00e4\u00e4\n", warning(1, unprotected)},
        {"\u00f6x\u00df\n", ""},
        {"Gr\u00f6\u00dfe%comment\nnext\n", warning(1, unprotected)},
        {"\u00f6\u00df{\n}\n", warning(1, unprotected)},
        // Depth below 0: a "{" that brings it back to 0 counts as ASCII.
        {"}\u00f6{\u00df\n", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.input);
        EXPECT_EQ(warnings(), c.expected) << c.input;
    }
}

TEST_F(Automata, UnprotectedUTF8WarningCarriesLineOfTheCharacter) {
    feed("\u00f6\u00df{\nx\n}\n");
    feed("\u00f6\u00df\n\n");
    EXPECT_EQ(warnings(), warning(1, unprotected) + warning(4, unprotected));
}

TEST_F(Automata, UnprotectedUTF8SwitchedOff) {
    allow_unprot_UTF8 = true;
    feed("Gr\u00f6\u00dfe\n{{");
    allow_unprot_UTF8 = false;
    // Braces were not counted while switched off.
    feed("\u00f6\u00df\n");
    EXPECT_EQ(warnings(), warning(2, unprotected));
}

// A new file starts every automaton afresh.
TEST_F(Automata, InitResetsEveryAutomaton) {
    // Each `before` leaves an automaton halfway. Without the reset, `after` would complete a
    // finding in all rows but "{{", where the leftover depth would hide the expected one.
    const struct {
        const char* before;
        const char* after;
        std::string expected;
    } cases[] = {
        {"a{", "x", ""},
        {R"(\protect)", " ", ""},
        {R"(\foo)", " ", ""},
        {"\u00f6\u00df", "\n", ""},
        {"{{", "\u00f6\u00df\n", warning(1, unprotected)},
        {"\u00f6", "\u00df\n", ""},
    };
    for (const auto& c : cases) {
        SetUp();
        feed(c.before);
        init_message_list();
        init_FSAs();
        feed(c.after);
        EXPECT_EQ(warnings(), c.expected) << c.before << " | " << c.after;
    }
}

}  // namespace
}  // namespace zorvet
