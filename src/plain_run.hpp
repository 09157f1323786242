// The plain run, the dispatcher's fast lane: a run of tokens that move no
// check but in ways a few counts tell, taken from the scanner's buffer at
// once. What it may take, and what it hands back, grouped by the unit that
// owns each rule or state.
#pragma once

#include <cstddef>
#include <string_view>

#include "src/token.hpp"

namespace zorvet {

// Asked of each command token a plain run meets (the word's bytes, backslash
// included, in the scanner's buffer, so that sixteen bytes from `word` may be
// read whatever its length; `blank_follows`: a blank or a line feed comes
// right behind it): may the run take it, and go on behind it, or end with it
// (when an automaton must watch the token after it), or go on when the blank
// behind it draws the command-blank warning (which the run then notes), or
// take it with the braced group right behind it, which it reads as one
// skipped parameter?
enum Plain_Word : int {
    word_not_plain,
    word_plain,
    word_ends_run,
    word_warns_blank,
    word_skips_group
};
using Plain_Word_Test = Plain_Word (*)(const char* word, std::size_t length, bool blank_follows);

// The most warnings a run notes.
inline constexpr int max_run_warnings = 4;

// A warning that a run notes: a command-blank one (the command's token), or
// the unprotected-UTF-8 one at a line end (the character's token, or the one
// the automaton holds from before the run).
enum Run_Warning_Kind : int { blank_after_command, unprotected_utf8 };
struct Run_Warning {
    int kind;
    bool from_before_run;
    Token token;
};

// The most braces and dollars a run leaves open.
inline constexpr int max_run_open_braces = 16;

// A run of plain tokens taken at once: tokens that move no check but the
// automata and the stack in ways a few counts tell. Bytes that are tokens of
// one byte with no role in any check (ASCII letters, blanks, tabs, digits and
// the punctuation without a rule of its own), line feeds where they have none
// either, the bytes of well-formed characters of two to six bytes, and as
// the rules allow commands (control words and symbols, accent commands), "^",
// "_", brackets, "|" and "|see", braces, dollars, comments, environment
// tokens, and a command's skipped parameter group. Carriage returns in it
// are dropped, as always. Lines and numbers in it count within the run
// until token fetching makes them whole.
struct Plain_Run {
    // Token fetching: the counts.
    struct Fetch {
        long long count;     // tokens in the run
        long long comments;  // comment tokens among them, which no automaton sees
        long long newlines;  // line feeds among them (comments' too)
        long long chars;     // characters of two or more bytes among them
        // The run ends with a command that the verdict let it end with (the
        // token that get_token leaves in `token`).
        bool ends_in_command;
    } fetch;
    // The suspect-brace automaton: letter tokens at its end, and whether
    // they follow an "@" token (or it ends the run).
    struct Letters {
        long long trailing;
        bool at_word;
    } letters;
    // The unprotected-UTF-8 automaton after the run (where the rules count
    // characters): its brace count's change, its count of characters in a
    // row (2 for two or more), whether a warning waits for the line end, and
    // the first byte of the last character that made the count two or more
    // outside braces, as a token: its line and number (0: none) and the byte.
    struct Utf8 {
        long long brace_change;
        int chars;
        bool pair_waiting;
        long long pair_line;
        long long pair_number;
        unsigned char pair_byte;
    } utf8;
    // The stack: "{", "$" and environment entries it closed from the top,
    // then the braces, dollars and environments it leaves open, as tokens:
    // "{", "$" or "e" (an environment's begin token, whose text lies in the
    // scanner's buffer until the next token is read), line and number.
    struct Stack {
        int closed;
        int open;
        char open_text[max_run_open_braces];
        const char* open_env[max_run_open_braces];
        int open_env_length[max_run_open_braces];
        long long open_line[max_run_open_braces];
        long long open_number[max_run_open_braces];
    } stack;
    // The math level, where the rules let the run take dollars as the
    // dispatch does: the level after it (0 or 1), and the "$" that set the
    // level last, as a token: its line and number (0: none).
    struct Math {
        int level;
        long long line;
        long long number;
    } math;
    // The warnings its tokens draw, in order.
    struct Warnings {
        int count;
        Run_Warning list[max_run_warnings];
    } warnings;
};

enum Run_Dollars : int { no_dollars, free_dollars, math_dollars };

// What a plain run may hold besides plain ASCII tokens, and the state of the
// checks it starts in.
struct Plain_Run_Rules {
    // Token fetching: line feeds (outside braces, the UTF-8 automaton has
    // its say too) and well-formed characters of two to six bytes.
    struct Fetch {
        bool newlines = false;
        bool non_ascii = false;
    } fetch = {};
    // The dispatch's verdict on commands: control symbols, and the accent
    // commands and control words (a backslash, letters, perhaps a "*") that
    // the test allows, each behind a byte that tells its follower; none
    // without a test. With `records_told`, the info table's records tell
    // the verdict as the dispatch's test does, through the verdict's word
    // cache (but \protect, and the command-blank warning behind a blank
    // where `blank_warns`). Environment tokens as the dispatch takes them:
    // does this begin or end token (text, length, type) only move the
    // stack? Null: none.
    struct Commands {
        Plain_Word_Test words = nullptr;
        bool records_told = false;
        bool blank_warns = false;
        bool (*environment_test)(const char* text, std::size_t length, int type) = nullptr;
    } commands = {};
    // Parameter handling: where nothing minds the tokens (no automaton,
    // stack, math level or check), any command token, environment tokens
    // too (but `stop_text`), that the scanner cuts whole from the buffer,
    // without a bad character or a line feed, and none that starts "\verb",
    // ends the document or is overly long; every word plain.
    struct Skipped {
        bool silent = false;
        std::string_view stop_text = {};
        bool every_word_plain = false;
    } skipped = {};
    // The dispatch's checks of single tokens: "^" and "_" tokens (in math
    // always), "[" and "]", "#" (those of two bytes, "#1" or "##", always);
    // and once no warning can be stored or shown any more, what would only
    // draw one is taken, and nothing is noted.
    struct Tokens {
        bool ups = false;
        bool downs = false;
        bool brackets = false;
        bool hashes = false;
        bool mute_warnings = false;
    } tokens = {};
    // The stack and pair matching: "{" and "}" tokens, as the stack and the
    // automata allow, or none of them counting them; the "{", "$" and
    // environment entries on top of the stack, in a row; whether the "}"
    // that closes the last of them ends the run; bit i of `dollar_tops`:
    // the entry i below the top is a "$" (i < 32); the text of the entry i
    // below the top where it is an environment's begin token (i <
    // max_run_open_braces), else null; whether the entry below them, if
    // any, is no "$" or environment; the entries the stack takes before it
    // overflows.
    struct Stack {
        bool braces = false;
        bool free_braces = false;
        int brace_tops = 0;
        bool last_top_ends = false;
        unsigned dollar_tops = 0;
        const char* env_tops[max_run_open_braces] = {};
        bool no_dollar_below = false;
        int room = 0;
    } stack = {};
    // The math level: whether the run starts in it, and how it takes "$"
    // tokens: not at all, as tokens that nothing counts, or as the dispatch
    // does (from a level of 0 or 1, with no "$" stretch inside other math
    // open), which also counts the line feeds a "$" stretch takes before the
    // one that warns; in inline math, the line whose line feed draws the
    // warning about too many of them, which the run leaves alone (0: none).
    struct Math {
        bool in_math = false;
        int dollars = no_dollars;  // a Run_Dollars
        long long newlines = 0;
        long long warning_line = 0;
    } math = {};
    // The suspect-brace automaton: comments behind letters, unless no
    // automaton counts letters; whether it watches a word's "{"; whether it
    // has just seen a letter.
    struct Letters {
        bool follows_letters = false;
        bool word_braces = true;
        bool after_letter = false;
    } letters = {};
    // The unprotected-UTF-8 automaton: does it count characters at all, its
    // brace count, its count of characters in a row, and does a warning
    // wait for the line end?
    struct Utf8 {
        bool count_chars = false;
        long long brace_count = 0;
        int chars = 0;
        bool pair_waiting = false;
    } utf8 = {};
};

// Takes the run of plain tokens that stands next in the scanner's buffer
// (see Plain_Run; carriage returns yield none), with line feeds and whole
// characters as the rules allow (it ends before one of five or six bytes,
// which only a skipped parameter group takes). Nothing is read from the
// stream. Called only between tokens in the normal condition.
// Characters of two bytes or more are taken only if `non_ascii` allows them
// too, and no Newline token once `newlines` line feeds (those of comments
// too) are taken, unless it is -1; a "$" that opens math sets a new count.
// The last byte of its last token goes to `last`, its type to `last_type`
// (0 for no token); when it is one of more bytes, its text is left in
// yytext and yyleng (0 otherwise).
void read_plain_run(const Plain_Run_Rules& rules, bool non_ascii, long long newlines,
                    Plain_Run& run, unsigned char& last, int& last_type);

// Are the next two buffered bytes ones that may begin a plain run (line
// feeds and bytes from 0x80 count, and a backslash with a letter behind it)?
bool plain_run_may_begin();

}  // namespace zorvet
