// The block scans on SSE2, which every x86-64 processor has: the stop bytes
// of a plain run and the end of a control word's letters, 16 bytes a compare.
// Included by lex_scan.hpp only.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>

#include "src/lex_tables.hpp"

namespace zorvet::lex {

// The stop bytes as the vector test below tells them, step by step: a byte
// below the blank or from 0x80 (signed, below the blank too), one from [ to
// DEL but "`" (0x5B to 0x5F and 0x7B to 0x7F, with the 0x20 bit set), and
// # $ % (0x23 to 0x25). Each plain ASCII token byte but the tab, "~" and
// DEL passes, and those three are rare enough to stop at: the run passes
// them as the plain tokens they are.
constexpr bool vector_stop(std::size_t b) {
    const std::size_t folded = b | 0x20;
    return b < 0x20 || b > 0x7F || (folded >= 0x7B && folded <= 0x7F) || (b >= 0x23 && b <= 0x25);
}
constexpr bool plain_stop(std::size_t b) {
    return b == '\t' || b == '~' || b == 0x7F;
}
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b)
        if (vector_stop(b) != (!plain_token_byte[b] || plain_stop(b))) return false;
    return true;
}());

// The stop bytes of the 16 bytes from p, one bit each. A range test is a
// signed compare of the bytes moved so that the range ends at 0x7F.
[[gnu::always_inline]] inline unsigned plain_stops(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i outside = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i brackets =
        _mm_cmpgt_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x7A));
    const __m128i singles =
        _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x7F - 0x25)), _mm_set1_epi8(0x7F - 3));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(outside, brackets), singles)));
}

// Where a run stands in its bytes: the block of 32 bytes classified last,
// and its stop bytes that the run has not passed yet, one bit each.
struct Plain_Scan {
    const unsigned char* block;
    unsigned stops;
};

// Blocks of 32 bytes: where stops are sparse, half as many ends of a
// block to take, and so fewer branches that go the other way.
inline unsigned plain_block_stops(const unsigned char* p) {
    return plain_stops(p) | plain_stops(p + 16) << 16;
}

inline Plain_Scan plain_scan_at(const unsigned char* p) {
    return {p, plain_block_stops(p)};
}

// The next stop byte: the first byte not passed that is no plain ASCII token
// byte. The buffer holds 32 readable bytes beyond its NUL, which stops it.
inline const unsigned char* next_stop(Plain_Scan& scan) {
    while (scan.stops == 0) {
        scan.block += 32;
        scan.stops = plain_block_stops(scan.block);
    }
    return scan.block + std::countr_zero(scan.stops);
}

// Passes the stop byte that next_stop gave.
inline void pass_stop(Plain_Scan& scan) {
    scan.stops &= scan.stops - 1;
}

// Passes every byte before q (behind the stop byte that next_stop gave).
inline void pass_to(Plain_Scan& scan, const unsigned char* q) {
    if (const auto offset = static_cast<std::size_t>(q - scan.block); offset < 32)
        scan.stops &= ~0u << offset;
    else
        scan = plain_scan_at(q);
}

// The first byte from p on that is no plain ASCII token byte; 16 bytes a step.
inline const unsigned char* skip_plain_bytes(const unsigned char* p) {
    for (;; p += 16)
        if (const unsigned stops = plain_stops(p); stops != 0) return p + std::countr_zero(stops);
}
// The letters as the vector test below tells them: with the case bit set, a
// byte from 'a' to 'z' (bytes from 0x80 stay below 'a' as signed bytes).
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t folded = b | 0x20;
        if (word_bytes[b] != (b < 0x80 && folded >= 'a' && folded <= 'z')) return false;
    }
    return true;
}());

// The first byte from p on that continues no control word; 16 bytes a step.
inline const unsigned char* skip_word_bytes(const unsigned char* p) {
    for (;; p += 16) {
        // The letters moved up to end at 0x7F, so that one signed compare
        // tells them.
        const __m128i v =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(0x20));
        const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(0x7F - 'z'));
        const auto others = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(0x7F - ('z' - 'a')))));
        if (others != 0) return p + std::countr_zero(others);
    }
}

}  // namespace zorvet::lex
