// The reference scanner: the table-driven longest match as the checker had
// it before its fast paths, kept for the differential tests only. One byte
// at a time through the dense table; the buffer grows to hold any token.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zorvet::reference {

// Starts scanning a new stream in the normal condition, forgetting the last.
void start(std::FILE* stream);

// The type code of the next token, or 0 at the end of the input. After a
// token, text() holds its first 257 bytes, NUL-terminated, and length() its
// full length.
int next_token();
const char* text();
std::size_t length();

}  // namespace zorvet::reference
