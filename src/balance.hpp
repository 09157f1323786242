// Pair matching: which two delimiter texts close each other, and the two
// converters between an environment's begin and end text.
#pragma once

namespace zorvet {

// 1 if `close` closes `open` (the earlier token), else 0.
int is_balanced_pair(const char* open, const char* close);

// "\begin{" + what follows "\end{" in text; static buffer, valid until the next call.
const char* transient_begin_token_from_end_token(const char* text);

// "\end{" + what follows "\begin{" in text; static buffer, valid until the next call.
const char* transient_end_token_from_begin_token(const char* text);

}  // namespace zorvet
