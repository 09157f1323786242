// The token record, the current token, the token type codes with their names,
// the message formats of the scanner's error tokens, and a debug print.
#pragma once

#include <cstddef>
#include <string_view>

namespace zorvet {

// Type codes: 1001 plus the place in the name table; 0 means no token.
enum : int {
    NoToken = 0,
    Other = 1001,
    Dollar,          // 1002
    OpenBracket,     // 1003
    CloseBracket,    // 1004
    OpenBrace,       // 1005
    CloseBrace,      // 1006
    Up,              // 1007
    Down,            // 1008
    Hash,            // 1009
    Letter,          // 1010
    OpenShortMath,   // 1011
    CloseShortMath,  // 1012
    OpenLongMath,    // 1013
    CloseLongMath,   // 1014
    BeginEnv,        // 1015
    EndEnv,          // 1016
    NewEnv,          // 1017, never produced by the scanner
    Macro,           // 1018
    Newline,         // 1019
    Space,           // 1020
    Comment,         // 1021
    // 1022 to 1030 are not assigned
    ErrBegEnd = 1031,
    ErrBackslash,  // 1032
    ErrVerbSpace,  // 1033
    ErrVerbNL,     // 1034
};
inline constexpr int first_token_type = Other;
inline constexpr int last_token_type = ErrVerbNL;

inline constexpr int max_token_length = 256;  // characters, without the NUL

// One token, always copied whole. Line and number are 64-bit so that they
// stay right in inputs of more than 2^31 lines or tokens.
struct Token {
    int type;                         // type code, 0 for none
    char text[max_token_length + 1];  // raw bytes, NUL-terminated
    long long line;                   // 1-based line on which the token begins
    long long number;                 // ordinal in the current input, 1 for the first
};

extern Token token;  // the current token

// Asked of each command token a plain run meets (the word's bytes, backslash
// included, in the scanner's buffer, so that eight bytes from `word` may be
// read whatever its length; `blank_follows`: a blank or a line feed comes right behind it):
// may the run take it, and go on behind it, or end with it (when an automaton
// must watch the token after it), or go on when the blank behind it draws the
// command-blank warning (which the run then notes), or take it with the
// braced group right behind it, which it reads as one skipped parameter?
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
// are dropped, as always.
struct Plain_Run {
    long long count;             // tokens in the run
    long long comments;          // comment tokens among them, which no automaton sees
    long long newlines;          // line feeds among them (comments' too)
    long long trailing_letters;  // letter tokens at its end
    bool at_word;                // they follow an "@" token (or it ends the run)
    long long chars;             // characters of two or more bytes among them
    // The UTF-8 automaton after the run (where the rules count characters):
    // its brace count's change, its count of characters in a row (2 for two
    // or more), whether a warning waits for the line end, and the first byte
    // of the last character that made the count two or more outside braces,
    // as a token: its line and number (0: none) and the byte.
    long long utf8_brace_change;
    int utf8_chars;
    bool utf8_pair_waiting;
    long long pair_line;
    long long pair_number;
    unsigned char pair_byte;
    // The stack: "{", "$" and environment entries it closed from the top,
    // then the braces, dollars and environments it leaves open, as tokens:
    // "{", "$" or "e" (an environment's begin token, whose text lies in the
    // scanner's buffer until the next token is read), line and number.
    int closed_braces;
    int open_braces;
    char open_text[max_run_open_braces];
    const char* open_env[max_run_open_braces];
    int open_env_length[max_run_open_braces];
    long long open_line[max_run_open_braces];
    long long open_number[max_run_open_braces];
    // Where the rules let it take dollars as the dispatch does: the math
    // level after it (0 or 1), and the "$" that set the level last, as a
    // token: its line and number (0: none).
    int math_level;
    long long math_line;
    long long math_number;
    // The run ends with a command that the test let it end with (the token
    // that get_token leaves in `token`).
    bool ends_in_command;
    // The warnings its tokens draw, in order.
    int warnings;
    Run_Warning warned[max_run_warnings];
};

enum Run_Dollars : int { no_dollars, free_dollars, math_dollars };

// What a plain run may hold besides plain ASCII tokens, and the state of the
// checks it starts in.
struct Plain_Run_Rules {
    bool newlines;   // line feeds (outside braces, the UTF-8 automaton has its say too)
    bool non_ascii;  // well-formed characters of two to six bytes
    // Commands: control symbols, and the accent commands and control words (a
    // backslash, letters, perhaps a "*") that the test allows, each behind a
    // byte that tells its follower; none without a test.
    Plain_Word_Test words = nullptr;
    bool ups = false;       // "^" tokens (in math always)
    bool downs = false;     // "_" tokens (in math always)
    bool brackets = false;  // "[" and "]" tokens
    bool hashes = false;    // "#" tokens (those of two bytes, "#1" or "##", always)
    // Where nothing minds the tokens (no automaton, stack, math level or
    // check): any command token, environment tokens too (but `stop_text`),
    // that the scanner cuts whole from the buffer, without a bad character
    // or a line feed, and none that starts "\verb", ends the document or is
    // overly long.
    bool silent = false;
    std::string_view stop_text = {};
    // Comments behind letters, unless no automaton counts letters.
    bool follows_letters = false;
    // No warning can be stored or shown any more: what would only draw one
    // is taken, and nothing is noted.
    bool mute_warnings = false;
    bool braces = false;       // "{" and "}" tokens, as the stack and the automata allow
    bool free_braces = false;  // "{" and "}" tokens, none of the above counting them
    bool word_braces = true;   // the suspect-brace check watches a word's "{"
    // In inline math: the line whose line feed draws the warning about too
    // many of them, which the run leaves alone (0: none).
    long long newline_warning_line = 0;
    // The UTF-8 automaton: does it count characters at all, its brace count,
    // its count of characters in a row, and does a warning wait for the line end?
    bool count_chars = false;
    long long utf8_brace_count = 0;
    int utf8_chars = 0;
    bool pair_waiting = false;
    bool after_letter = false;   // the suspect-brace automaton has just seen a letter
    int brace_tops = 0;          // "{", "$" and environment entries on top of the stack, in a row
    bool last_top_ends = false;  // the "}" that closes the last of them ends the run
    unsigned dollar_tops = 0;    // bit i: the entry i below the top is a "$" (i < 32)
    // The text of the entry i below the top where it is an environment's
    // begin token (i < max_run_open_braces), else null.
    const char* env_tops[max_run_open_braces] = {};
    bool no_dollar_below = false;  // the entry below them, if any, is no "$" or environment
    // Environment tokens as the dispatch takes them: does this begin or end
    // token (text, length, type) only move the stack? Null: none.
    bool (*environment_test)(const char* text, std::size_t length, int type) = nullptr;
    int stack_room = 0;  // entries the stack takes before it overflows
    // Math: whether the run starts in it, and how it takes "$" tokens: not at
    // all, as tokens that nothing counts, or as the dispatch does (from a
    // level of 0 or 1, with no "$" stretch inside other math open), which
    // also counts the line feeds a "$" stretch takes before the one that warns.
    bool in_math = false;
    int dollars = 0;  // a Run_Dollars
    long long math_newlines = 0;
    // Words the run tells without the test: all of them (as plain), or by
    // the info table's records as the dispatch's test does for those without
    // any (but \protect: plain, or drawing the command-blank warning behind
    // a blank where `blank_warns`) and those with one skipped parameter.
    bool every_word_plain = false;
    bool records_told = false;
    bool blank_warns = false;
};

// One of the six ASCII white-space bytes (a byte from 0x80 is none): what
// makes a token, or an info-file field separator, a blank.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies a token record whole as far as it can be seen: the bytes behind the
// text's NUL are left out, which matters where copies are made per token.
void copy_token(Token& to, const Token& from);

// type 0, empty text, line 1, number 0.
void init_token();

// The name of a type code, or ">>>> unknown token <<<<".
const char* token_type2string(int type);

// The message format of an error token type; any other code is an internal error.
const char* errortoken2format(int type);

// One debug line: "From %s: token %d,%d:\t%s\t%s\n".
void print_token(const char* where, const Token& t);

}  // namespace zorvet
