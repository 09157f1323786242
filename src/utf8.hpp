// The UTF-8 box: a byte-at-a-time decoder that answers each byte with a
// verdict (complete, open, or fault), holding a byte back after a fault.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorvet {

struct utf8_box {
    char bytes[8];            // bytes of the sequence being decoded, NUL after them
    std::int32_t code_point;  // value decoded so far
    std::int16_t length;      // bytes the current sequence needs (1 to 6)
    std::int16_t received;    // bytes of the open multi-byte sequence; 0: none open
    std::int16_t pending;     // 1 when `held` waits for the next call
    std::int16_t held;        // the held byte (0 to 255)
};

// Empties the box: nothing open, nothing held.
void clear_utf8_box(utf8_box* box);

// Feeds one byte. n > 0: a character of n bytes completed; 0: a sequence is
// open; -1: a byte that cannot begin a sequence; -k: an open sequence broken
// after k bytes (the breaking byte is held back).
int box_utf8(int byte, utf8_box* box);

// 1 when the character completed last is a Unicode scalar value in its
// shortest form.
int is_Unicode_utf8(const utf8_box* box);

// Ends the input: the verdict on whatever is still in the box.
int flush_utf8_box(utf8_box* box);

// The box's rule for ASCII bytes, for callers that take many bytes at once.
// An idle box answers 1 to an ASCII byte from 1 to 127 and stays idle; one
// that holds such a byte back answers 1 and holds the new one instead. In
// these two states no ASCII byte can draw a fault.
inline bool utf8_box_is_idle(const utf8_box* box) {
    return box->received == 0 && box->pending == 0;
}
inline bool utf8_box_passes_ascii(const utf8_box* box) {
    return box->received == 0 && (box->pending == 0 || (box->held > 0 && box->held < 128));
}

// The bytes a sequence that begins with `lead` takes (2 to 6), or 0 for a
// byte that begins none of two bytes or more.
constexpr int utf8_sequence_length(unsigned char lead) {
    return lead < 0xC0   ? 0
           : lead < 0xE0 ? 2
           : lead < 0xF0 ? 3
           : lead < 0xF8 ? 4
           : lead < 0xFC ? 5
           : lead < 0xFE ? 6
                         : 0;
}

constexpr bool is_utf8_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence that each byte begins (0: none).
inline constexpr std::array<std::uint8_t, 256> sequence_length = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = static_cast<std::uint8_t>(utf8_sequence_length(static_cast<unsigned char>(b)));
    return t;
}();

// Whether the n - 1 bytes behind a lead byte continue its sequence.
inline bool whole_sequence(const unsigned char* p, int n) {
    for (int i = 1; i < n; ++i)
        if (!is_utf8_continuation(p[i])) return false;
    return true;
}

// The bytes of a whole character that each lead byte of two to four bytes
// begins: its continuation bytes, told by one load. Longer sequences, and
// bytes that begin none, match nothing.
struct Character_Bytes {
    std::uint32_t mask, bits;
};
inline constexpr std::array<Character_Bytes, 256> character_bytes = [] {
    std::array<Character_Bytes, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        const int n = sequence_length[b];
        t[b] = n < 2 || n > 4 ? Character_Bytes{0, 1}
                              : Character_Bytes{0xC0C0C0C0u >> (8 * (4 - n)) & ~0xFFu,
                                                0x80808080u >> (8 * (4 - n)) & ~0xFFu};
    }
    return t;
}();
static_assert(character_bytes[0xC3].mask == 0xC000 && character_bytes[0xE2].bits == 0x808000 &&
              character_bytes[0xF0].mask == 0xC0C0C000);

// The length of the whole character of two to four bytes at p, or 0; four
// bytes from p are read (a sequence cut off by the end of the data fails
// at the NUL behind it, which is no continuation byte).
[[gnu::always_inline]] inline int whole_character(const unsigned char* p) {
    const int n = sequence_length[*p];
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        const Character_Bytes c = character_bytes[*p];
        return (w & c.mask) == c.bits ? n : 0;
    }
    return n >= 2 && n <= 4 && whole_sequence(p, n) ? n : 0;
}

// The state after a box in which ASCII passes (see above) is fed ASCII bytes
// from 1 to 127 and complete sequences, `last` the last byte fed: every
// verdict is positive; the first complete sequence leaves the box idle.
inline void utf8_box_take_run(utf8_box* box, unsigned char last, bool had_sequence) {
    if (box->pending == 0) return;
    if (had_sequence)
        box->pending = 0;
    else
        box->held = last;
}

}  // namespace zorvet
