// The UTF-8 box: a byte-at-a-time decoder that answers each byte with a
// verdict (complete, open, or fault), holding a byte back after a fault.
#pragma once

#include <cstdint>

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

}  // namespace zorvet
