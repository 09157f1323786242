// The UTF-8 box. It checks only the structure of a sequence (lead byte,
// number of continuation bytes); overlong forms, surrogates and values above
// U+10FFFF pass, and is_Unicode_utf8 tells them apart when asked.
#include "src/utf8.hpp"

namespace zorvet {

namespace {

bool is_continuation(int byte) {
    return is_utf8_continuation(static_cast<unsigned char>(byte));
}

// Starts a sequence with `byte`: 1 for a complete one-byte character, 0 for
// an opened multi-byte sequence, -1 for a byte that cannot begin one.
int process_first_byte(utf8_box* box, int byte) {
    box->received = 1;
    box->bytes[0] = static_cast<char>(byte);
    box->bytes[1] = '\0';
    int length = 0;
    int bits = 0;
    if (byte >= 0x01 && byte <= 0x7F) {
        box->length = 1;
        box->code_point = byte;
        box->received = 0;
        return 1;
    }
    if (byte == 0x00) {
        box->length = 1;
        box->code_point = 0;
        box->received = 0;
        return -1;
    }
    if (byte <= 0xBF || byte >= 0xFE) {  // continuation without a lead, or 0xFE/0xFF
        box->received = 0;
        return -1;
    }
    if (byte <= 0xDF) {
        length = 2, bits = byte & 0x1F;
    } else if (byte <= 0xEF) {
        length = 3, bits = byte & 0x0F;
    } else if (byte <= 0xF7) {
        length = 4, bits = byte & 0x07;
    } else if (byte <= 0xFB) {
        length = 5, bits = byte & 0x03;
    } else {
        length = 6, bits = byte & 0x01;
    }
    box->length = static_cast<std::int16_t>(length);
    box->code_point = bits;
    return 0;
}

}  // namespace

void clear_utf8_box(utf8_box* box) {
    box->received = 0;
    box->pending = 0;
}

int box_utf8(int byte, utf8_box* box) {
    byte &= 0xFF;
    if (box->pending) {
        box->pending = 0;
        int verdict = process_first_byte(box, box->held);
        if (verdict != 0) {
            // The held byte stood alone: hold the new one in its place.
            box->held = static_cast<std::int16_t>(byte);
            box->pending = 1;
            box->received = 0;
            return verdict;
        }
        // The held byte opened a sequence: the new byte continues it below.
    } else if (box->received == 0) {
        return process_first_byte(box, byte);
    }
    if (is_continuation(byte)) {
        box->bytes[box->received] = static_cast<char>(byte);
        ++box->received;
        box->bytes[box->received] = '\0';
        box->code_point =
            static_cast<std::int32_t>((static_cast<std::uint32_t>(box->code_point) << 6) |
                                      static_cast<std::uint32_t>(byte & 0x3F));
        if (box->received == box->length) {
            box->received = 0;
            return box->length;
        }
        return 0;
    }
    int broken = box->received;
    box->held = static_cast<std::int16_t>(byte);
    box->pending = 1;
    box->received = 0;
    return -broken;
}

int is_Unicode_utf8(const utf8_box* box) {
    if (box->received != 0) return 0;
    const std::int32_t cp = box->code_point;
    const int length = box->length;
    if (cp == 0) return length == 2;
    if (cp <= 0x7F) return length == 1;
    if (cp <= 0x7FF) return length == 2;
    if (cp <= 0xD7FF) return length == 3;
    if (cp <= 0xDFFF) return 0;
    if (cp <= 0xFFFF) return length == 3;
    if (cp <= 0x10FFFF) return length == 4;
    return 0;
}

int flush_utf8_box(utf8_box* box) {
    if (box->pending) {
        box->pending = 0;
        int verdict = process_first_byte(box, box->held);
        box->received = 0;
        return verdict == 1 ? 1 : -1;
    }
    int open = box->received;
    box->received = 0;
    if (box->bytes[0] == '\0') return -1;
    return -open;
}

}  // namespace zorvet
