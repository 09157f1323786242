// Finding ranges: the bytes each finding lies on, by the rules the README
// states for each kind, with their columns in bytes and in UTF-16 units.
// zorvet-json prints them; the checker page selects them.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "src/warning.hpp"

namespace zorvet {

// What of a finding its range depends on.
struct Finding_Token {
    long long number;  // the token's number; 0 for a message of no token
    int token_type;    // 0 for the end of the input
    int byte;          // the byte of the token's text it is about; -1: the whole token
    bool untyped;      // a message of no token
};

inline Finding_Token finding_token(const Finding_Report& f) {
    return {f.number, f.token_type, f.byte, f.untyped};
}

struct Finding_Range {
    bool placed = false;                       // false: no place, the line only
    long long start = 0, end = 0;              // bytes of the file, from 0, the end excluded
    long long column = 0, end_column = 0;      // in bytes on the start's line, from 1
    long long column16 = 0, end_column16 = 0;  // in UTF-16 units on that line, from 1
};

// The ranges of one file's findings, in their order. `bytes` is the whole
// file; `stream` stands at its start and is scanned again to find the
// findings' tokens.
std::vector<Finding_Range> find_ranges(std::FILE* stream, std::string_view bytes,
                                       const std::vector<Finding_Token>& findings);

// UTF-16 code units of the bytes [from, to): a byte that begins no UTF-8
// character counts as one, as the U+FFFD an editor shows for it.
long long utf16_units(std::string_view bytes, long long from, long long to);

}  // namespace zorvet
