// Fuzz target: the scanner against the reference scanner (the longest match
// without fast paths). Both cut the same bytes into tokens, the scanner
// reading from a stream that can seek or from one that cannot, and must
// agree on every token's type, length and kept text; any difference aborts.
//
// Input layout:
//   byte 0   8: the scanner's stream cannot seek; 16: the input is
//            stretched (bytes 1 to 4 follow, as for the scan target)
//   byte 1-2 with 16: the place of a piece of the input, little-endian, modulo
//            its length
//   byte 3   with 16: the piece's length, 1 + (byte & 3)
//   byte 4   with 16: the piece stands 1 + 512 * byte times in its place
//   the rest: the input
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.hpp"
#include "src/lex.hpp"
#include "tests/reference/lex_reference.hpp"

namespace {

std::vector<std::uint8_t> stretched;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    const std::uint8_t* text = size > 0 ? data + 1 : data;
    std::size_t text_size = size > 0 ? size - 1 : 0;
    if ((flags & 16) != 0 && text_size > 4) {
        std::size_t at = text[0] | static_cast<std::size_t>(text[1]) << 8;
        std::size_t length = 1 + (text[2] & 3u);
        const std::size_t times = 1 + 512 * static_cast<std::size_t>(text[3]);
        text += 4;
        text_size -= 4;
        at %= text_size;
        if (length > text_size - at) length = text_size - at;
        stretched.assign(text, text + at);
        for (std::size_t i = 0; i < times; ++i)
            stretched.insert(stretched.end(), text + at, text + at + length);
        stretched.insert(stretched.end(), text + at + length, text + text_size);
        text = stretched.data();
        text_size = stretched.size();
    }
    start_fresh_run();
    std::FILE* ours = open_bytes(text, text_size, (flags & 8) == 0);
    std::FILE* theirs = open_bytes(text, text_size, true);
    yyin = ours;
    reference::start(theirs);
    for (long long n = 1;; ++n) {
        const int a = yylex();
        const int b = reference::next_token();
        if (a != b || (a != 0 && (yyleng != reference::length() ||
                                  std::strcmp(yytext, reference::text()) != 0))) {
            std::fprintf(harness_log(),
                         "token %lld: type %d length %zu, the reference's type %d length %zu\n", n,
                         a, a != 0 ? yyleng : 0, b, reference::length());
            std::abort();
        }
        if (a == 0) break;
    }
    std::fclose(ours);
    std::fclose(theirs);
    return 0;
}
