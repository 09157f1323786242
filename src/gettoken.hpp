// Token fetching: numbers tokens and counts lines, drops comments, discards
// overly long tokens, examines characters, and stops after "\end{document}".
#pragma once

#include <cstdio>

namespace zorvet {

// Binds the stream to the scanner and resets the token, the counts and the
// UTF-8 state for a new input.
void init_get_token(std::FILE* stream);

// 1: the next token is in `token`; 0: the input has ended.
int get_token();

// The run-wide count of bad characters (readable and settable for tests and
// harnesses that start a fresh run).
long long get_bad_token_count();
void set_bad_token_count(long long count);

}  // namespace zorvet
