// Pair matching: which two delimiter texts close each other, and the two
// converters between an environment's begin and end text.
#pragma once

#include <cstddef>
#include <cstring>

namespace zorvet {

// 1 if `close` closes `open` (the earlier token), else 0.
int is_balanced_pair(const char* open, const char* close);

// The rule for the one-byte delimiters: "$" with "$" (by first characters
// only), "{" with "}".
constexpr bool closes_pair(char open, char close) {
    return open == '$' ? close == '$' : open == '{' && close == '}';
}

// The rule for environments, on texts of known length (a begin token that
// is "\begin{" and a rest, an end token that is "\end{" and a rest): the
// same rest.
inline bool closes_environment(const char* begin, std::size_t begin_length, const char* end,
                               std::size_t end_length) {
    return begin_length == end_length + 2 && std::memcmp(begin + 7, end + 5, end_length - 5) == 0;
}

// "\begin{" + what follows "\end{" in text; static buffer, valid until the next call.
const char* transient_begin_token_from_end_token(const char* text);

// "\end{" + what follows "\begin{" in text; static buffer, valid until the next call.
const char* transient_end_token_from_begin_token(const char* text);

}  // namespace zorvet
