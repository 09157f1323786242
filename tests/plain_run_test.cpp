// Taking plain runs at once is a shortcut only: the output of every input,
// with every option, is the same as when each token is handled alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/gettoken.hpp"
#include "src/lex.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"
#include "tests/check_output.hpp"
#include "tests/memory_stream.hpp"

namespace zorvet {
namespace {

struct Options {
    const char* name;
    void (*set)();
};

const Options option_sets[] = {
    {"default", [] {}},
    {"a",
     [] {
         allow_up_outside_math = allow_down_outside_math = allow_strange_hash =
             allow_blank_after_command = true;
     }},
    {"U", [] { allow_unprot_UTF8 = true; }},
    {"A", [] { allow_ASCII96_chars_only = true; }},
    {"u", [] { allow_non_UTF8_chars = true; }},
    {"m0", [] { max_nls_in_math = 0; }},
};

std::string check(const std::string& input, const Options& options, bool runs) {
    reset_options();
    options.set();
    set_plain_runs(runs);
    reset_lex();
    n_errors = 0;
    set_bad_token_count(0);
    const std::string out = check_output(input);
    set_plain_runs(true);
    reset_options();
    return out + "errors " + std::to_string(n_errors) + "\n";
}

std::string repeat(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

void expect_same(const std::string& name, const std::string& input) {
    for (const Options& o : option_sets)
        EXPECT_EQ(check(input, o, true), check(input, o, false)) << name << " with " << o.name;
}

// Inputs where a run meets whatever ends it or depends on what came before.
TEST(PlainRuns, SameOutputAsTokenByToken) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"word_then_brace", "see textbf{bold} and ab{x{y and a {b}\n"},
        {"at_word", "@article{key, title = {x}}\n"},
        // Words from "v": most are words, but \ve and \ver are not, \v takes
        // no "*", and whatever begins with \verb is \verb.
        {"v_words",
         "\\vec x \\ve x \\ver y \\vee{z} \\vspace*{1cm} \\v x \\v* y \\v{z} \\veryfine a\n"
         "$\\vec{a} \\varepsilon^2 \\vdots$ \\verbatim| \\verb*|a| \\verbx \\vfill\\vskip 1pt\n"},
        // Words behind an "@", at a run's end or not, and what parts them.
        {"at_words",
         "x @ab{c} @{d} ab@{e} a@b{f} @\r\rab{g} @%c\nab{h} x@\n{i} @ab\n{j} @ab c{k}\n"
         "\\@ {l} \\@{m} \\@ab{n} @\\foo{o} {@}{p} $@a{q}$ @ab%c\n{r} \\@\n"},
        {"command_blank", "\\LaTeX is \\foo\tx \\item y\n\\bar\n"},
        {"protect", "\\protect abc \\protect\\foo\n"},
        {"inline_math_newlines", "$a\nb\nc\nd$ \\(x\ny\nz\n\\) text\nmore\n"},
        {"unprotected_utf8",
         "Gr\xC3\xB6\xC3\x9F"
         "e word\nnext line\n{\xC3\xA4\xC3\xB6} x\n"},
        {"utf8_lag", "x\xA9 plain words after a fault\nmore words \xC3\xA9\n"},
        {"crlf", "one two\r\nthree\r\n$x\r\ny\r\nz\r\nw$\r\n"},
        {"cr_between_letters", "ab\r{c} a\r\r\n{d}\n"},
        // A "{" behind comments belongs to what came before them.
        {"brace_behind_comments",
         "x}%c\n{a} ab%c\n{b} ab\r%c\n{c} ).%c\n%d\r\n{e} ab%c\n\r{f} \\foo %c\n{g}\n%c\n{h}\n"},
        {"parameters", "\\label{a_b c#d} \\cite[p. 3]{key} \\ensuremath{x $ y} tail\n"},
        {"unclosed_parameter", "\\label{never closed and long text\nmore\n"},
        {"verbatim_env", "\\begin{verbatim}\nplain $ text { here\n\\end{verbatim} after\n"},
        {"many_warnings", std::string(30, 'x') + "^ a_b ^ c_d ^ e_f ^ g_h ^ i_j ^ k_l ^ m_n ^\n"},
        {"tokens_numbers_after_long_run",
         std::string(5000, 'a') + " ^ " + std::string(70000, 'b') + "{c} _\n"},
        {"control_bytes", "abc\x01 def\x7F ghi\tjkl\n"},
        // Tabs, "~" and DEL are plain tokens that part characters in a row.
        {"rare_plain_bytes",
         "\xC3\xA9~\xC3\xA9 x\t\xC3\xA9\t\xC3\xA9\n\xC3\xA9\x7F\xC3\xA9 a~~{b}~\\c~$x~y$~%c\n"
         "~\n\t{d}\t}\xC3\xA9\xC3\xA9~\n"},
        // Line ends between plain bytes, behind a pair of characters that
        // waits for one, in math that counts them, and inside braces.
        {"line_ends_in_runs",
         "a\nb\n\nc \xC3\xA9\xC3\xA9\nx\ny\n\xC3\xA9\n\xC3\xA9\xC3\xA9\n\n"
         "$a\nb\nc\nd$ e\nf\n$g\nh$\ni\n{j\n\xC3\xA9\xC3\xA9\nk}\nl\n\xC3\xA9\xC3\xA9 $m\nn$\n"},
        {"end_document", "text\n\\end{document}\nafter { $ ^\n"},
        {"definitions", "\\newcommand{\\foo}{bar baz} \\newcommand{foo}{x} y\n"},
        // Characters of two to four bytes inside runs: alone, in pairs whose
        // warning waits for the line end, parted by a dropped carriage
        // return or by nothing, broken off, or inside braces.
        {"utf8_in_words",
         "na\xC3\xAF"
         "ve caf\xC3\xA9 \xE2\x86\x92 x \xF0\x9F\x98\x80 y\nz\n"},
        {"utf8_pairs_then_line_end",
         "ab \xCE\xB1\xCE\xB2\xCE\xB3 cd \xE5\xAE\x9A\xE7\x90\x86 ef\ngh \xC3\xA9 ij\n"},
        {"utf8_pair_parted_by_cr", "x \xC3\xA9\r\xC3\xA9 y\n\xC3\xA9\r\n\xC3\xA9\n"},
        {"utf8_pair_in_braces",
         "{\xCE\xB1\xCE\xB2} \xCE\xB1 {x \xCE\xB1\xCE\xB2\n} \xCE\xB3\xCE\xB4\n"},
        {"utf8_broken_in_run",
         "ab \xC3 cd \xE2\x82"
         "x \xA9\xA9 \xF8\x88\x80\x80\x80 \xFE ok\n"},
        {"utf8_after_held_byte",
         "a\xA9"
         "b\xC3\xA9 c\xFF"
         "d\xCE\xB1\xCE\xB2\ne\n"},
        {"utf8_cut_off_by_the_end", "ab \xC3\xA9\xC3\xA9 \xF0\x9F\x98"},
        {"utf8_across_buffer", std::string(65533, 'a') + "\xE2\x86\x92\xE2\x86\x92 b\n"},
        // Commands, scripts, brackets and braces inside runs: a word's brace,
        // braces closing what the stack holds, the stack near its limit,
        // characters in a row across a brace group, and a run that the end
        // of the input follows.
        {"words_and_braces", "\\emph{word} \\frac{a}{b} x{y} \\foo\\bar{z}} {{{{ deep }}}}\n"},
        {"brace_tops", "{{{ a } b } c } d } e {x\n"},
        {"stack_near_its_limit",
         std::string(58, '{') + "x" + std::string(3, '}') + std::string(10, '{') + "y\n"},
        {"overflowed_stack", std::string(70, '{') +
                                 "x {y} }} z{w} \xCE\xB1{\xCE\xB2}\xCE\xB3 $a$ {\n" +
                                 std::string(80, '}')},
        {"brace_at_end_of_input", "a {b} {"},
        {"brace_after_unfinished_comment", "x\n% a_b {"},
        {"control_symbols", "a\\,b\\-c\\%d\\&e \\'e\\\"o \\\\ \\ x\\{\\}\n"},
        {"utf8_pairs_across_braces",
         "\xC3\xA9{x}\xC3\xA9 y\n\xC3\xA9}\xC3\xA9\n{\xC3\xA9}{\xC3\xA9}\n"
         "}}\xC3\xA9\xC3\xA9{{\n"},
        {"blank_after_words", "$\\alpha x \\beta\ty$ \\alpha x \\quad y \\item z \\foo\nw\n"},
        {"scripts_in_math", "$x^2_i a^{b}$ x^2 [a] \\[ y_1 \\] \\(z^{2}\\)\n"},
        {"words_with_records", "\\label{a b} \\cite{x} \\protect\\foo \\newcommand{\\x}{y}\n"},
        {"word_then_cr_or_comment", "\\foo\r\nbar\\baz\r x \\a% c\n  \\b%\n\nx\n"},
        {"long_word",
         std::string("\\") + std::string(100, 'a') + " x \\" + std::string(300, 'b') + "{y}\n"},
        {"bars", "a|b||c |see x|se |s| |see{y} |\n"},
        {"newlines_in_inline_math", "$a\nb\nc\nd\ne$ \\(x\n\ny\n\nz\\) $p\n\\alpha\nq$\n"},
        {"commands_that_end_runs",
         "x \\alpha y \\protect\\bf z \\protect w \\protect{v} \\eg, \\ie \\etal\tq \\and x\n"
         "\\alpha\n\\beta% c\n$\\gamma \\delta$ \\protect\n\\relax\n"},
        {"forced_line_break_after_utf8_pair",
         "\xC3\xA9\xC3\xA9 a\\\\ b\n\xCE\xB1\xCE\xB2\\\\\n\xCE\xB1\xCE\xB2\\\\ \xCE\xB3\xCE\xB4 "
         "x\n{\xCE\xB1\xCE\xB2\\\\}\n"},
        // A warning that a run notes comes before a bad token that ends it,
        // also where the message list fills up.
        {"blank_warning_before_bad_token",
         repeat(5, std::string("\\a x \\b y \\c z \\d w \\e v \xFC \\f\t\x01 \\g \xC3( x\n") +
                       "\\h \xE9\n")},
        {"utf8_warnings_inside_runs",
         repeat(6,
                "\xCE\xB1\xCE\xB2 x\n\xCE\xB3\xCE\xB4\n\\a \xE5\xAE\x9A\xE7\x90\x86 "
                "\\b\n{\xC3\xA9\xC3\xA9\n}\n")},
        {"braces_in_parameters",
         "\\label{a{b}c}d \\cite[x{y]z}]{k{l}m} \\usepackage[a]{b} \\newcommand{\\x}{{y}{z}} t\n"
         "\\label{" +
             std::string(20, '{') + "x" + std::string(21, '}') +
             " \\ref{a}}}\n"
             "\\begin{verbatim}{{]]\\end{x}}}\\end{verbatim} \\url{a%b}\nc}\n"},
        // An overly long token behind a command is discarded: the token
        // after it follows the command.
        {"command_before_discarded_token", "a\n\\x\\end{" + std::string(300, 'x') + "}\n}\n\\y\\" +
                                               std::string(300, 'b') + " z\n\\w\\begin{" +
                                               std::string(300, 'q') + "} v\n"},
        {"word_then_verb", "\\mbox\\verb|x}\n\\mbox\\verb|y| z \\foo\\v x \\bar\\verb+a+b\n"},
        {"environments", "\\begin{x}{a}\\end{x} \\begin {y} \\end{y \\begin{}\n"},
        // Comments are tokens that no automaton sees: a word's brace, letters
        // in a row and characters in a row reach across them, and a line end
        // of theirs draws no math warning.
        {"comments_between_tokens",
         "a %c\n  b. %d\n%e\n\tf{g}. %h\n{i} x%\n{y} @ab%\ncd{e}\n"
         "\xC3\xA9 %c\n\xC3\xA9\nz %\xFF\xC3\n\xC3\xA9\xC3\xA9 %\n\n"
         "$a %1\n%2\n b\nc\nd %3\ne\nf$ %z\n%y"},
        {"comments_at_the_end", "x %a\n%b\n"},
        // Once a file's warnings are full, runs take what would only draw
        // one; errors are still shown, and a fatal report silences them too.
        {"after_the_warnings_are_full",
         repeat(21, "x^2 ") +
             "\\alpha b # c #1 ## \xC3\xA9\xC3\xA9\n$a\nb\nc\nd\ne\nf$ x_1 "
             "\\protect y{z} \\]\n" +
             repeat(3, "\\beta  \xCE\xB1\xCE\xB2\n\\(\n\n\n\n\\) $\n\n\n$ \\end{x}\n")},
        {"after_a_fatal_report", repeat(40, "\x01") + "a^2 \\alpha b # \\] \\end{y} $x\n\n\n\n$\n"},
        {"hashes", "#1 ## # #a \\def\\x#1#2{#1##2} #"},
        // Environment tokens that only move the stack come in runs too.
        {"environments_in_runs",
         "\\begin{a}x\\begin{b}{y}\\end{b}z\\end{a} \\begin{c}\n\\begin{d}$x$\\end{c}\\end{d} "
         "\\end{e} \\begin{f}{\\end{f}} \\begin{g}$\\end{g}$ \\begin{equation}x\\end{equation} "
         "\\begin{verbatim}x\\end{verbatim} \\begin{tabular}{c}x\\end{tabular} "
         "\\begin{h}\\end{h*} \\begin{i}" +
             repeat(20, "\\begin{j}{") + repeat(20, "}\\end{j}") + "\\end{i} \\begin{" +
             std::string(300, 'k') + "}\\end{" + std::string(300, 'k') +
             "} \\begin{document}\\end{document} x\n"},
        {"any_command_where_nothing_minds_it",
         "\\label{\\@foo \\( \\) \\[ \\] \\vspace \\verb|}| \\@ \\^^A} \\cite[\\(x\\)]{y} "
         "\\ensuremath{\\(a\\)} \\begin{verbatim}\\@x \\end{verbatimx}\\(\\end {verbatim} "
         "\\begin{x}\\end{verbatim}\\( \\begin{verbatim*}\\end{verbatim}\\end{verbatim*}\n"},
        {"line_feeds_in_verb_tokens_in_groups",
         "\\usepackage{a\\verb\n}{ \\cite[\\verb\n]{x} \\label{\\verb \n} \\ref{\\verb*\n}\n"
         "\\url{\\verb|x\ny|}\n"},
        {"environments_with_checked_bytes",
         "\\cite{\\begin{a\x01b}} \\begin{c\x01d}x\\end{c\x01d} \\begin{\xC3\xA9}y\\end{\xC3\xA9} "
         "\\begin{\xC3}z\\end{\xC3}\n"},
        {"environments_fill_the_stack", repeat(70, "\\begin{x}a") + repeat(70, "\\end{x}b") + "\n"},
        {"environments_in_parameters",
         "\\label{\\begin{x}a\\end{x}} \\cite[\\end{y}]{\\begin{z}} \\ensuremath{\\begin{w}} "
         "\\usepackage{\\end{document}} x \\label{a\\begin {b}} \\cite{\\begin{" +
             std::string(300, 'n') + "}} \\ref{a%b\nc{d}} \\ref{\\end{" + std::string(30, 'q') +
             "\n"},
        // A command with one skipped parameter takes its braced group in the
        // run, unless a token in it would draw a word or lie beyond the buffer.
        {"skipped_groups",
         "a \\label{x} b\\ref{y{z}}c \\cite{p,\n q %c\n r}\\url{\xC3\xA9 $^_#1 \\foo\\, |see}\n"
         "\\label{\x01} \\label{\xC3} \\label{\\verb|}|} \\label{\\begin{x}} \\label {x} "
         "\\label[o]{x} \\label{\\" +
             std::string(100, 'w') + "} \\ref{\\" + std::string(300, 'v') +
             "} \\ref{\r\n}\n"
             "\xC3\xA9\\label{x}\xC3\xA9\n$a\\ref{b\nc\nd\ne\nf}g\nh$ \\protect\\label{x} "
             "\\label{open"},
        {"comments_then_carriage_returns", "x%c\n\r{b} %d\n\r%e\n\r\\(y\\)\ne%\n\r"},
        {"protect_before_commands",
         "a \\protect\\foo b \\protect\\protect\\bar c \\protect\\label{x} d \\protect\\, e "
         "\\protect\\'e f \\protect\\foo\\protect\n\\protect\\verb|x| \\protect\\" +
             std::string(100, 'a') + " \\protect\\(x\\)\n"},
        // Dollars switch math on and off inside runs, and stack as "$" does:
        // what the rules for "^", "_", blanks behind commands and line feeds
        // in math say changes with them.
        {"dollars_and_math_rules",
         "a $x^2_i$ b^2 $\\alpha x$ \\alpha x $y\na\nb\nc\nd$ e\nf\ng\nh $p$\n"
         "{$a$} {$b} c$ {d$ e} f$ $g{h$i}j$ \\begin{x} $k$ \\end{x} $$z$$ $\n"},
        {"dollars_in_other_math",
         "\\( a $ b $ c \\) \\[ x $ y \\] $ \\( q \\) r$ \\begin{equation} s $ t $ "
         "u\\end{equation}\n"},
        {"dollars_in_parameters",
         "\\ensuremath{a $b$ c} \\label{$x$ {$}} \\cite[$]{y} \\begin{verbatim}$\\end{verbatim}\n"},
        {"dollars_fill_the_stack", repeat(70, "$a {") + "x" + repeat(70, "} $") + "\n"},
        {"dollars_on_an_overflowed_stack", std::string(70, '{') + " $a^2$ x_1 $b\nc\nd\ne\nf$\n"},
    };
    for (const auto& [name, input] : cases) expect_same(name, input);
}

// A run leaves its last token in `token`, as fetching them one by one would:
// a command that ends it keeps its own text and type, whatever the run tried
// to take behind it.
TEST(PlainRuns, LastTokenOfARunIsTheOneFetchedAlone) {
    const struct {
        const char* input;
        int type;
        const char* text;
    } cases[] = {
        // clang-format off
        {"x \\foo\\( y",           Macro,      "\\foo"},
        {"x \\foo\\,\\(",          Other,      "\\,"},
        {"x \\'\\( \\verb|a|",     Macro,      "\\'"},
        {"a {b} c{",             Letter,     "c"},
        {"a {b}$",               CloseBrace, "}"},
        {"$ x^",                 Up,         "^"},
        {"x %c\n y %d\n\\(",      Space,      " "},
        {"x y %c\n\r\\(",         Space,      " "},
        // clang-format on
    };
    for (const auto& c : cases) {
        reset_options();
        reset_lex();
        std::string text = c.input;
        std::FILE* in = memory_stream(text);
        ASSERT_NE(in, nullptr);
        init_get_token(in);
        ASSERT_EQ(get_token(), 1);
        const Plain_Run_Rules rules{
            .fetch = {.newlines = true, .non_ascii = true},
            .commands = {.words = any_plain_word},
            .tokens = {.ups = true, .downs = true, .brackets = true},
            .stack = {.braces = true, .room = 63},
        };
        const Plain_Run& run = get_plain_run(rules);
        EXPECT_GT(run.fetch.count, 0) << c.input;
        EXPECT_EQ(token.type, c.type) << c.input;
        EXPECT_STREQ(token.text, c.text) << c.input;
        std::fclose(in);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(PlainRuns, SameOutputOnRealDocuments) {
    const std::string dir = ZORVET_CORPUS_DIR;
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error) {
        // CI must check the corpus; elsewhere it may be missing.
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "no corpus at " << dir;
        GTEST_SKIP() << "no corpus at " << dir;
    }
    std::vector<std::string> names;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string n = entries->path().filename().string();
        if (n.size() > 4 && n.substr(n.size() - 4) == ".tex") names.push_back(n);
    }
    ASSERT_FALSE(error) << dir;
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names) expect_same(n, read_file(dir + "/" + n));
}

}  // namespace
}  // namespace zorvet
