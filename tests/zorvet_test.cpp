/*
 * Checks the terminal escaping of put_escaped by sending strings through a temporary file and
 * comparing the bytes read back with a table of expected output.
 */
#include "src/zorvet.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorvet {
namespace {

std::string escaped(const std::string& text) {
    std::FILE* out = std::tmpfile();
    // This text equals no expected value in the table, so a missing temporary file fails the cases
    // instead of passing unnoticed.
    if (out == nullptr) return "(no temporary file)";
    put_escaped(out, text.c_str());
    // A stream open for update needs repositioning between writing and reading; this also moves
    // back to the first byte written.
    std::rewind(out);
    std::string shown;
    char part[256];
    while (const std::size_t n = std::fread(part, 1, sizeof part, out)) shown.append(part, n);
    std::fclose(out);
    return shown;
}

// What decides whether a byte from 0x80 is shown as it is: only a byte of a
// well-formed UTF-8 character is, and a C1 control is shown even then.
TEST(TerminalEscape, ControlBytesShownAsCatVShowsThem) {
    const struct {
        const char* what;
        // An escaped high byte is M- plus the notation for the byte less 0x80: 0x9b gives 0x1b,
        // hence M-^[, and 0xc2 gives 0x42, hence M-B.
        std::string text, shown;
    } cases[] = {
        {"printable ASCII, tab and line feed", "a\tb {x}\n", "a\tb {x}\n"},
        {"C0 controls and DEL", "\x01\x08\x1b[2J\r\x1f\x7f", "^A^H^[[2J^M^_^?"},
        {"stray C1 bytes", "\x80\x9b\x9f", "M-^@M-^[M-^_"},
        {"other stray bytes are left alone", "\xa0\xe9\xff", "\xa0\xe9\xff"},
        {"characters of two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"continuation bytes of a character are no controls", "\xc4\x81\xe2\x80\x9c",
         "\xc4\x81\xe2\x80\x9c"},
        {"C1 control written as a character", "\xc2\x85\xc2\x9b\xc2\xa0", "M-BM-^EM-BM-^[\xc2\xa0"},
        {"overlong form of ESC", "\xc0\x9b", "\xc0M-^["},
        {"surrogate", "\xed\xa0\x9b", "\xed\xa0M-^["},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xf4M-^PM-^@M-^@"},
        {"character cut off by the end", "x\xe2\x82", "x\xe2M-^B"},
        {"character cut off by a control", "\xe2\x1b\x82", "\xe2^[M-^B"},
    };
    // EXPECT_EQ lets later rows run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.what;
}

}  // namespace
}  // namespace zorvet
