// Token places: where in the file the token of a given number lies. Found
// by scanning the input again, so that checking keeps no offsets at all.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zorvet {

struct Token_Place {
    long long number;  // the token's number, as findings carry it
    long long offset;  // of its first byte in the input; -1 when no such token
    long long length;  // its bytes
};

// Scans the stream from where it stands, numbering the tokens as checking
// does, and fills offset and length of each place by its number; places
// must be ordered by number. The scan ends with the last place's token, or
// at the end of the input. Returns the number of bytes scanned. The scanner
// is reset before and after.
long long find_token_places(std::FILE* stream, Token_Place* places, std::size_t n);

}  // namespace zorvet
