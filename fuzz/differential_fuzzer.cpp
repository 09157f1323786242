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

#include "fuzz/harness.hpp"
#include "src/lex.hpp"
#include "tests/reference/lex_reference.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    const Stretched_Input input = stretch_input(data, size);
    const std::uint8_t flags = input.flags;
    const std::uint8_t* text = input.text;
    const std::size_t text_size = input.size;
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
