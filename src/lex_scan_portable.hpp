// The block scans byte by byte, for any processor: the same results as the
// vector ones, from the tables. Included by lex_scan.hpp only.
#pragma once

#include "src/lex_tables.hpp"

namespace zorvet::lex {

// Where a run stands in its bytes: the first byte not passed.
struct Plain_Scan {
    const unsigned char* at;
};
inline Plain_Scan plain_scan_at(const unsigned char* p) {
    return {p};
}
// The next byte from there that is no plain ASCII token byte; the NUL behind
// the data stops it.
inline const unsigned char* next_stop(Plain_Scan& scan) {
    while (plain_token_byte[*scan.at]) ++scan.at;
    return scan.at;
}
inline void pass_stop(Plain_Scan& scan) {
    ++scan.at;
}
inline void pass_to(Plain_Scan& scan, const unsigned char* q) {
    scan.at = q;
}
inline const unsigned char* skip_plain_bytes(const unsigned char* p) {
    while (plain_token_byte[*p]) ++p;
    return p;
}
// The first byte from p on that continues no control word; the NUL behind the
// data stops it.
inline const unsigned char* skip_word_bytes(const unsigned char* p) {
    while (word_bytes[*p]) ++p;
    return p;
}

}  // namespace zorvet::lex
