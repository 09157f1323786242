// Token fetching: numbers tokens and counts lines, drops comments, discards
// overly long tokens, examines characters, and stops after "\end{document}".
#pragma once

#include <cstdio>

#include "src/plain_run.hpp"
#include "src/token.hpp"

namespace zorvet {

// Binds the stream to the scanner and resets the token, the counts and the
// UTF-8 state for a new input.
void init_get_token(std::FILE* stream);

// 1: the next token is in `token`; 0: the input has ended.
int get_token();

// Takes the plain tokens that follow at once, as get_token would deliver them
// one by one (numbering, lines, UTF-8 state), and leaves the last of them in
// `token`; line feeds and characters of two bytes or more belong to the run
// as the rules allow. It takes none where get_token would do more with them:
// after "\end{document}", or while the UTF-8 box is in a state that an ASCII
// byte could fault. A run of no token leaves `token` as it is.
// The run stays readable until the next call of either.
const Plain_Run& get_plain_run(const Plain_Run_Rules& rules);

// A test that allows every control word in a run: for tokens that no
// automaton sees.
Plain_Word any_plain_word(const char* word, std::size_t length, bool blank_follows);

// Does a byte that may begin a plain run come next (known without reading)?
bool plain_run_ahead();

// Lets the next get_token call take the run of plain tokens that follows, if
// there is one, before the token it delivers, and hand it to `taker` at once
// (before the next token is read, so that what the taker reports comes
// before what that token draws, and even when the input ends behind the
// run); `token` then holds the run's last token. One call, one use: the
// dispatch gives it after each token whose followers it can take so.
// The rules stay the caller's, unchanged until that get_token call.
using Plain_Run_Taker = void (*)(const Plain_Run& run);
void permit_plain_run(const Plain_Run_Rules* rules, Plain_Run_Taker taker);

// Turns the taking of plain runs on (the default) or off, for tests that
// compare the two.
void set_plain_runs(bool on);

// A byte that the character check reports, or that goes to the UTF-8 box,
// or a line feed (which only a Newline token and a comment count as a line):
// a token that holds none draws nothing from the check.
constexpr bool is_checked_byte(unsigned char b) {
    return (b < 0x20 && b != '\t' && b != '\r') || b >= 0x80;
}

// Does the token from p to q hold one?
inline bool holds_checked_byte(const unsigned char* p, const unsigned char* q) {
    for (; p < q; ++p)
        if (is_checked_byte(*p)) return true;
    return false;
}

// The run-wide count of bad characters (readable and settable for tests and
// harnesses that start a fresh run).
long long get_bad_token_count();
void set_bad_token_count(long long count);

}  // namespace zorvet
