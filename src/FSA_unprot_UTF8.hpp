// Unprotected-UTF-8 automaton: runs of non-ASCII characters outside braces.
// Its count moves by the steps below, on each token or in a plain run.
#pragma once

#include "src/plain_run.hpp"
#include "src/token.hpp"

namespace zorvet {

void init_unprot_UTF8_FSA();
void run_unprot_UTF8_FSA();

// Its state, for a plain run to follow it through (see Plain_Run_Rules).
void unprot_UTF8_FSA_plain_run_rules(Plain_Run_Rules& rules);

// The warning at a line end that a plain run noted: about this character, or
// with null about the one the automaton holds.
void report_unprotected_UTF8(const Token* character);

// The steps on a plain run taken from that state (after its warnings).
void run_unprot_UTF8_FSA_on_plain_run(const Plain_Run& run);

// The automaton's count: outside braces (a brace count of 0 or less) it
// counts the characters of two bytes or more in a row; at two a warning
// waits for the line end, which a forced line break drops.
struct Utf8_Count {
    long long brace_count;  // +1 per "{", -1 per "}"
    int chars;              // in a row, 2 for two or more
    bool pair_waiting;
};

// The steps, one a kind of token. A character's is taken on its first
// byte (its other bytes change nothing) and tells whether the character
// now carries the waiting warning; a line feed's tells whether it draws it.
[[gnu::always_inline]] inline bool utf8_counts(const Utf8_Count& c) {
    return c.brace_count <= 0;
}
[[gnu::always_inline]] inline void utf8_step_open_brace(Utf8_Count& c) {
    if (++c.brace_count <= 0) c.chars = 0;
}
[[gnu::always_inline]] inline void utf8_step_close_brace(Utf8_Count& c) {
    --c.brace_count;
}
[[gnu::always_inline]] inline bool utf8_step_character(Utf8_Count& c) {
    if (!utf8_counts(c) || ++c.chars < 2) return false;
    c.chars = 2;
    c.pair_waiting = true;
    return true;
}
[[gnu::always_inline]] inline void utf8_step_other(Utf8_Count& c) {
    if (utf8_counts(c)) c.chars = 0;
}
[[gnu::always_inline]] inline void utf8_step_forced_break(Utf8_Count& c) {
    if (!utf8_counts(c)) return;
    c.chars = 0;
    c.pair_waiting = false;
}
[[gnu::always_inline]] inline bool utf8_step_line_feed(Utf8_Count& c) {
    if (!utf8_counts(c)) return false;
    const bool warns = c.pair_waiting;
    c.chars = 0;
    c.pair_waiting = false;
    return warns;
}

// A brace count that never counts, for where the automaton is off.
inline constexpr long long utf8_never_counts = 1LL << 62;

}  // namespace zorvet
