// Token fetching: numbers tokens and counts lines, drops comments, discards
// overly long tokens, examines characters, and stops after "\end{document}".
#pragma once

#include <cstdio>

#include "src/token.hpp"

namespace zorvet {

// Binds the stream to the scanner and resets the token, the counts and the
// UTF-8 state for a new input.
void init_get_token(std::FILE* stream);

// 1: the next token is in `token`; 0: the input has ended.
int get_token();

// Takes the plain tokens that follow at once, as get_token would deliver them
// one by one (numbering, lines, UTF-8 state), and leaves the last of them in
// `token`; line feeds belong to the run only `with_newlines`. It takes none
// where get_token would do more with them: after "\end{document}", or while
// the UTF-8 box is in a state that an ASCII byte could fault. A run of no
// token leaves `token` as it is.
Plain_Run get_plain_run(bool with_newlines);

// Turns the taking of plain runs on (the default) or off, for tests that
// compare the two.
void set_plain_runs(bool on);

// The run-wide count of bad characters (readable and settable for tests and
// harnesses that start a fresh run).
long long get_bad_token_count();
void set_bad_token_count(long long count);

}  // namespace zorvet
