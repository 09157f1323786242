/*
 * Checks the edits that document_fixes offers for a diagnostic. Two tests run a real checker: a
 * text is checked, a chosen diagnostic goes to document_fixes together with the whole list it came
 * from, each edit is applied to the original text, and the result is checked again and compared by
 * counts of findings. They need the ZORVET environment variable and are skipped without it. A
 * third test builds its diagnostics by hand, wants no checker, and looks only at where the edits
 * fall and that they change something. The last one looks up command names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "companion/findings.hpp"
#include "companion/process.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/docfix.hpp"
#include "lsp/text.hpp"

namespace zorvet {
namespace {

// The checker's diagnostics of text, in a folder without an info file: from
// its lines, or (placed) from the zorvet-json beside it, each at its place.
struct Checker {
    // Null when the variable is unset. check() makes a std::string of it, so a test must look at
    // this pointer and skip before its first check.
    const char* zorvet = std::getenv("ZORVET");
    // Relies on zorvet being declared, and so initialized, before it. With ZORVET=/b/zorvet this
    // is /b/zorvet-json.
    std::string json = zorvet ? std::string(zorvet) + "-json" : "";
    std::string folder;
    Checker() {
        // mkdtemp writes the name it picked over the six X, so this has to be a writable array and
        // not a pointer to a literal. When it fails, folder stays empty, which the tests assert
        // against before they check anything.
        char base[] = "/tmp/zorvet-docfix-XXXXXX";
        if (mkdtemp(base)) folder = base;
    }
    ~Checker() {
        // rmdir removes an empty directory only, which is enough as the text to check goes in
        // through standard input and is never written here.
        if (!folder.empty()) rmdir(folder.c_str());
    }
    // Runs one child process per call, in the empty folder, with the text on its standard input.
    // The two modes differ in the program run and in the parser of its output, but both end in the
    // same Diagnostic type, so that callers can treat them alike.
    std::vector<Diagnostic> check(const std::string& text, bool placed = false) const {
        ChildRequest r;
        r.argv = {placed ? json : std::string(zorvet), "-"};
        r.folder = folder;
        r.input = text;
        ChildResult c = run_child(r);
        if (!placed) return finding_diagnostics(parse_findings(c.out, {"standard input"}), text);
        std::vector<PlacedFinding> found;
        std::string bad;
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and would not
        // compile in a function that returns a vector. After a failure the function goes on with
        // whatever was parsed.
        EXPECT_TRUE(parse_placed_findings(c.out, found, bad)) << bad;
        return placed_diagnostics(found, text, text);
    }
};

// Each finding as its line and message, counted.
std::map<std::string, int> counted(const std::vector<Diagnostic>& ds) {
    std::map<std::string, int> m;
    for (const Diagnostic& d : ds) ++m[std::to_string(d.line) + " " + d.message];
    return m;
}

// Each fix offered for the first finding of a kind is made in the text,
// which is checked again: that finding is gone and nothing new comes. With
// the places of zorvet-json a token whose text is on its line more than once
// has its fixes too.
TEST(DocumentFixes, EachEditRemovesItsFindingAndAddsNone) {
    Checker checker;
    if (!checker.zorvet) GTEST_SKIP() << "ZORVET names the checker under test";
    ASSERT_FALSE(checker.folder.empty());
    // Each case is run in both modes. An empty list of edited texts is an expectation too: no fix
    // may be offered there.
    struct Case {
        const char* what;
        std::string text;
        const char* code;
        std::vector<std::string> edited;  // the text after each fix, in the order offered
        // Unset means that both modes offer the same fixes. "a # b # c" needs it: the plain lines
        // give no fix for the first hash, while the places of zorvet-json give one.
        std::optional<std::vector<std::string>> placed = std::nullopt;  // if not the same
        // Counts only findings with the case's code, in the order the checker gave them, from 0.
        // In "x_1_2 and" a value of 1 picks the second underscore.
        size_t nth = 0;  // which finding of the kind, from the first
        // The fix after which no finding of the kind is left, if one.
        std::optional<size_t> clears = std::nullopt;
    } cases[] = {
        {"command before a blank",
         "The \\LaTeX is\n",
         "blank-after-command",
         {"The \\LaTeX{} is\n", "The \\LaTeX\\ is\n"}},
        {"the command that is followed by the blank",
         "\\TeX\\ and \\TeX is\n",
         "blank-after-command",
         {"\\TeX\\ and \\TeX{} is\n", "\\TeX\\ and \\TeX\\ is\n"}},
        {"underscore in a word",
         "Let x_1 be\n",
         "outside-math",
         {"Let x\\_1 be\n", "Let $x_1$ be\n"}},
        {"superscript with a braced operand",
         "Then e^{2} and\n",
         "outside-math",
         {"Then e\\^{}{2} and\n", "Then $e^{2}$ and\n"}},
        {"a formula of a command with two signs",
         "so \\alpha_i^2 holds\n",
         "outside-math",
         {"so \\alpha\\_i^2 holds\n", "so $\\alpha_i^2$ holds\n"},
         std::nullopt,
         0,
         1},
        {"the second sign of a formula of a command",
         "so \\alpha_i^2 holds\n",
         "outside-math",
         {"so \\alpha_i\\^{}2 holds\n", "so $\\alpha_i^2$ holds\n"},
         std::nullopt,
         1,
         1},
        {"the second of two underscores in a formula",
         "x_1_2 and\n",
         "outside-math",
         {},
         {{"x_1\\_2 and\n", "$x_1_2$ and\n"}},
         1,
         1},
        {"the last sign of three, after a braced operand",
         "so a^{b}_c^d ok\n",
         "outside-math",
         {},
         {{"so a^{b}_c\\^{}d ok\n", "so $a^{b}_c^d$ ok\n"}},
         2,
         1},
        {"a formula after a dollar left open, which its first dollar would close",
         "\\[ $ \\]\nx_1\n",
         "outside-math",
         {"\\[ $ \\]\nx\\_1\n"}},
        {"a sign after an escaped one",
         "a\\_b^c\n",
         "outside-math",
         {"a\\_b\\^{}c\n", "a\\_$b^c$\n"}},
        {"underscore with nothing before it", "a _b\n", "outside-math", {"a \\_b\n"}},
        {"one hash among parameters",
         "\\def\\a#1{#1} a # b\n",
         "stray-hash",
         {"\\def\\a#1{#1} a \\# b\n"}},
        {"protect before a blank",
         "\\section{\\protect x}\n",
         "protect-blank",
         {"\\section{ x}\n"}},
        {"protect twice before a blank",
         "\\protect\\protect \\foo\n",
         "protect-blank",
         {" \\foo\n"}},
        {"forgotten backslash",
         "Some textbf{bold} words\n",
         "suspect-brace",
         {"Some \\textbf{bold} words\n"}},
        {"forgotten backslash, empty braces", "emph{}\n", "suspect-brace", {"\\emph{}\n"}},
        {"a begin that closes an unmatched end",
         "begin{itemize}\n\\item \\textbf{a}\n\\end{itemize}\n",
         "suspect-brace",
         {"\\begin{itemize}\n\\item \\textbf{a}\n\\end{itemize}\n"}},
        {"an end that closes an unmatched begin",
         "\\begin{itemize}\n\\item a\nend{itemize} b\n",
         "suspect-brace",
         {"\\begin{itemize}\n\\item a\n\\end{itemize} b\n"}},
        {"a begin with an environment and a formula inside",
         "begin{itemize}\n\\item $a$ \\begin{enumerate}\\item b\\end{enumerate}\n\\end{itemize}\n",
         "suspect-brace",
         {"\\begin{itemize}\n\\item $a$ \\begin{enumerate}\\item b\\end{enumerate}\n\\end{"
          "itemize}\n"}},
        {"a begin before a comment", "begin{a} % }\n\\end{a}\n", "suspect-brace", {}},
        {"an end with nothing to close", "end{x}\n", "suspect-brace", {}},
        {"a begin with nothing to close it", "begin{itemize} x\n", "suspect-brace", {}},
        {"a begin before the end of another name", "begin{a} x\n\\end{b}\n", "suspect-brace", {}},
        {"an end before the unmatched begin", "end{a}\n\\begin{a}\n", "suspect-brace", {}},
        {"a begin whose end is past a brace it would cross",
         "{begin{a} } \\end{a}\n",
         "suspect-brace",
         {}},
        {"an end whose begin is past another unmatched one",
         "\\begin{a} \\begin{b} x end{a}\n",
         "suspect-brace",
         {}},
        {"an end of a math environment, which would end math mode",
         "\\begin{equation} a end{equation}\nb^2\n",
         "suspect-brace",
         {}},
        {"a begin of a math environment, which may be in math already",
         "$ a begin{equation} b \\end{equation} c $\n",
         "suspect-brace",
         {}},
        {"a word that is no known command", "Some foo{bar}\n", "suspect-brace", {}},
        {"two braces after words on one line", "ab{x{y}}\n", "suspect-brace", {}},
        {"two hashes on one line", "a # b # c\n", "stray-hash", {}, {{"a \\# b # c\n"}}},
        {"two underscores on one line",
         "a_b c_d\n",
         "outside-math",
         {},
         {{"a\\_b c_d\n", "$a_b$ c_d\n"}}},
        {"end of another name than the begin above it",
         "\\begin{itemize}\n\\item a\n\\end{enumerate}\n",
         "unmatched",
         {"\\begin{itemize}\n\\item a\n\\end{itemize}\n",
          "\\begin{enumerate}\n\\item a\n\\end{enumerate}\n"}},
        {"the inner begin of two",
         "\\begin{a}\\begin{b} x\n\\end{c}\\end{a}\n",
         "unmatched",
         {"\\begin{a}\\begin{b} x\n\\end{b}\\end{a}\n",
          "\\begin{a}\\begin{c} x\n\\end{c}\\end{a}\n"}},
        {"a body that math mode would change",
         "\\begin{align}\na_1\n\\end{alig}\n",
         "unmatched",
         {}},
        {"an unmatched brace between them", "\\begin{a}\n{\n\\end{b}\n", "unmatched", {}},
        // A math or verbatim environment, made or unmade, changes how the
        // text after it reads.
        {"a math environment of either name", "\\begin{equation}\\end{a}\na_b\n", "unmatched", {}},
        {"a math environment of the other name", "\\begin{a}x\\end{align}\na_b\n", "unmatched", {}},
        {"a verbatim environment of either name, which would hide the body's findings",
         "\\begin{a} # \\end{verbatim}\n",
         "unmatched",
         {}},
        {"command before a line end", "\\LaTeX\nis\n", "blank-after-command", {"\\LaTeX{}\nis\n"}},
        {"a begin whose body has a command and a blank",
         "\\begin{a}\n\\foo x\n\\end{b}\n",
         "unmatched",
         {}},
        {"two underscores, one in a comment",
         "a_1 % b_2\n",
         "outside-math",
         {"a\\_1 % b_2\n", "$a_1$ % b_2\n"}},
    };
    // Asserted only after the skip above, so a missing zorvet-json fails the test when a checker
    // was named, and says which path was tried.
    ASSERT_EQ(access(checker.json.c_str(), X_OK), 0) << checker.json;
    for (const Case& c : cases)
        for (bool placed : {false, true}) {
            // Must outlive found, which points into it.
            const std::vector<Diagnostic> before = checker.check(c.text, placed);
            const Diagnostic* found = nullptr;
            size_t seen = 0;
            // The order of the conditions matters: seen goes up only for a finding of the right
            // code while none is chosen yet. With nth 1, the first match compares 0 with 1 and
            // moves on, the second compares 1 with 1 and is taken.
            for (const Diagnostic& d : before)
                if (d.code == c.code && !found && seen++ == c.nth) found = &d;
            // Fatal, because found is dereferenced next.
            ASSERT_NE(found, nullptr) << c.what;
            // The whole list goes along with the finding, as a fix can depend on the others: an
            // unmatched end is mended from the unmatched begin it belongs with.
            std::vector<DocumentFix> fixes =
                document_fixes(*found, before, c.text, line_starts(c.text));
            std::vector<std::string> edited;
            // Each fix is applied to the original text on its own, never on top of the one before
            // it, as they are alternatives.
            for (const DocumentFix& f : fixes) edited.push_back(applied(c.text, f.edit));
            // Compares whole lists, so a missing fix, an extra one or another order fails as well.
            // The 0 or 1 after the case's name in the message tells the mode.
            EXPECT_EQ(edited, placed && c.placed ? *c.placed : c.edited) << c.what << placed;
            // Others may go with it (the partner of an unmatched token, a second
            // sign in the same formula); none may come.
            std::map<std::string, int> left = counted(before);
            // What remains is the upper bound for the check after the edit. If the finding stood
            // twice with the same line and message, 2 becomes 1 and one may stay; if it stood
            // once, 0 is left and its return fails.
            --left[std::to_string(found->line) + " " + found->message];
            for (size_t k = 0; k < edited.size(); ++k) {
                // Checked in the same mode as before, since the counts are compared by message.
                const std::vector<Diagnostic> after = checker.check(edited[k], placed);
                // Looking up a finding that was not there before inserts it with 0, so a new one,
                // counted at least once, exceeds its bound. This is why left is not const.
                for (const auto& [finding, n] : counted(after))
                    EXPECT_LE(n, left[finding]) << c.what << ": " << finding << " in " << edited[k];
                // An empty optional equals no index, so a case without clears stops here for each
                // fix. For "so \alpha_i^2 holds" it is 1: the dollars of the second fix take in
                // both signs, so no outside-math finding may be left.
                if (c.clears != k) continue;
                for (const Diagnostic& d : after)
                    EXPECT_NE(d.code, c.code) << c.what << ": " << d.message << " in " << edited[k];
            }
        }
}

// Texts pieced together from delimiters, environment tokens with and
// without their backslash, and formulas: each fix of a forgotten backslash
// or of a sign outside math brings no finding.
TEST(DocumentFixes, BackslashAndFormulaFixesBringNoFindingInMixedTexts) {
    Checker checker;
    if (!checker.zorvet) GTEST_SKIP() << "ZORVET names the checker under test";
    ASSERT_FALSE(checker.folder.empty());
    // Tokens that open, close or hide one another, so that random joins give crossed environments,
    // formulas left open and signs inside comments or verbatim text.
    const char* const pieces[] = {"{",
                                  "}",
                                  "\\begin{a}",
                                  "\\end{a}",
                                  "begin{a}",
                                  "end{a}",
                                  "$",
                                  " x ",
                                  "\n",
                                  "\\begin{b}",
                                  "end{b}",
                                  "begin{b}",
                                  "\\end{b}",
                                  "x_1^2",
                                  "\\(",
                                  "\\)",
                                  "\\[",
                                  "\\]",
                                  "\\begin{equation}",
                                  "end{equation}",
                                  "a_b",
                                  "% c\n",
                                  "begin{verbatim}",
                                  "\\end{verbatim}"};
    // A fixed seed gives the same 400 texts on each run, so a failure can be repeated. Changing
    // the seed, the pieces or their order changes the texts.
    unsigned seed = 1;
    auto next = [&] {
        // A linear congruential step; unsigned arithmetic wraps, so the overflow is well defined.
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits because the low ones of such a generator repeat after short
        // periods. The result is 0 to 32767; the first call gives 16838.
        return (seed >> 16) & 0x7fff;
    };
    for (int n = 0; n < 400; ++n) {
        std::string text;
        // len is drawn once, before the first piece, and lies between 2 and 9. The first draw,
        // 16838, leaves 6 modulo 8, so the first text has 8 pieces.
        for (size_t k = 0, len = 2 + next() % 8; k < len; ++k)
            text += pieces[next() % std::size(pieces)];
        text += "\n";
        for (bool placed : {false, true}) {
            const std::vector<Diagnostic> before = checker.check(text, placed);
            for (const Diagnostic& d : before) {
                // Findings of other kinds are not fixed here, but they stay in the counts, so a
                // fix that brings one of them fails.
                if (d.code != "suspect-brace" && d.code != "outside-math") continue;
                // A finding with no fix passes; this test asks only that the fixes offered do no
                // harm.
                for (const DocumentFix& f : document_fixes(d, before, text, line_starts(text))) {
                    const std::string edited = applied(text, f.edit);
                    // Built anew for each fix, since both the decrement and the lookups below
                    // change it.
                    std::map<std::string, int> left = counted(before);
                    --left[std::to_string(d.line) + " " + d.message];
                    for (const auto& [finding, k] : counted(checker.check(edited, placed)))
                        EXPECT_LE(k, left[finding])
                            << f.title << " in " << text << ": " << finding << " in " << edited;
                }
            }
        }
    }
}

// Findings at every place of short texts, the right token or not, ending
// the text or past it: the edits stay in the text and change it.
TEST(DocumentFixes, EditsStayInTheTextWhereverTheRangeFalls) {
    // Mostly tokens cut short, standing at the very end, or in the wrong order, where reading one
    // character too far would leave the text. None has more than one line break.
    const std::string texts[] = {"",
                                 "\\",
                                 "_",
                                 "a^",
                                 "#",
                                 "x{",
                                 "a{b",
                                 "\\protect",
                                 "\\protect\n",
                                 "\\LaTeX \\LaTeX ",
                                 "\\begin{a}\\end{b}",
                                 "\\end{b}\n\\begin{a}",
                                 "\\begin{a",
                                 "\\end{}",
                                 "{\\end{b}",
                                 "begin{a}\\end{a}",
                                 "\\begin{a}end{a}",
                                 "end{a}\n\\begin{a}",
                                 "begin{"};
    // Code and token of the diagnostics to make up. They are set against each text whether or not
    // it holds such a token.
    const std::pair<const char*, const char*> kinds[] = {{"blank-after-command", "\\LaTeX"},
                                                         {"outside-math", "_"},
                                                         {"outside-math", "^"},
                                                         {"stray-hash", ""},
                                                         {"protect-blank", ""},
                                                         {"suspect-brace", ""},
                                                         {"unmatched", "\\begin{a}"},
                                                         {"unmatched", "\\end{b}"},
                                                         {"unmatched", "\\end{}"}};
    for (const std::string& text : texts)
        for (const auto& [code, token] : kinds)
            for (size_t line = 0; line < 3; ++line)
                for (size_t start = 0; start <= 2 * text.size() + 3; ++start) {
                    // Narrowed to a column, or a place as zorvet-json tells it.
                    Diagnostic d;
                    d.code = code;
                    d.token = token;
                    d.line = d.end_line = line;
                    // start carries two values: half of it is the column, its lowest bit is exact.
                    // For a text of 2 bytes it runs from 0 to 7, which gives columns 0 to 3, each
                    // once without and once with an exact place; the last column is one past the
                    // end.
                    d.start = start / 2;
                    d.end = start / 2 + 1;
                    d.exact = start % 2 == 1;
                    std::vector<Diagnostic> all = {d};
                    if (d.code == "unmatched") {
                        // A partner of the other sort, a begin for an end and an end for a begin,
                        // so that there is something to pair with. It copies the place too, so the
                        // two lie on top of each other, which no real check would give.
                        Diagnostic other = d;
                        other.token = d.token == "\\begin{a}" ? "\\end{b}" : "\\begin{a}";
                        all.push_back(other);
                    } else if (d.code == "suspect-brace") {
                        // Partners for a forgotten backslash before begin or end.
                        for (const char* partner : {"\\begin{a}", "\\end{a}"}) {
                            Diagnostic other = d;
                            other.code = "unmatched";
                            other.token = partner;
                            all.push_back(other);
                        }
                    }
                    // Passes the element of the list and not d, so the finding belongs to the list
                    // it comes with, as in the tests above. No fix at all is a pass.
                    for (const DocumentFix& f :
                         document_fixes(all[0], all, text, line_starts(text))) {
                        // Together with the next check this keeps the whole range inside the text;
                        // an edit at its very end, from and to both equal to the size, is allowed.
                        EXPECT_LE(f.edit.from, f.edit.to) << text;
                        EXPECT_LE(f.edit.to, text.size()) << text;
                        // A fix that leaves the text as it was would be offered to the user and do
                        // nothing.
                        EXPECT_NE(applied(text, f.edit), text) << text << " " << f.title;
                    }
                }
}

// Names are looked up with their backslash and as a whole: "textbf" lacks it, and "\textbfx" only
// begins with a known name. Needs no checker, so it runs even when ZORVET is unset.
TEST(KnownCommands, TheListReadsItsLinesOnly) {
    EXPECT_TRUE(is_known_command("\\textbf"));
    EXPECT_TRUE(is_known_command("\\includegraphics"));
    EXPECT_FALSE(is_known_command("textbf"));
    EXPECT_FALSE(is_known_command("\\textbfx"));
    // Text in the shape of a comment line must not pass for a command.
    EXPECT_FALSE(is_known_command("# Licence: MIT, as the rest of zorvet."));
}

}  // namespace
}  // namespace zorvet
