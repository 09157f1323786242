// Token places: a second scan of the input with the checker's own scanner,
// which numbers tokens as token fetching does (one per scanned token,
// comments and discarded tokens included); the bytes between tokens are
// those the scanner skipped.
#include "src/places.hpp"

#include "src/lex.hpp"

namespace zorvet {

long long find_token_places(std::FILE* stream, Token_Place* places, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) places[i].offset = places[i].length = -1;
    reset_lex();
    yyin = stream;
    long long number = 0;
    long long offset = 0;
    std::size_t k = 0;
    unsigned long long skipped = lex::skipped_bytes;
    while (yylex() != 0) {
        ++number;
        offset += static_cast<long long>(lex::skipped_bytes - skipped);
        skipped = lex::skipped_bytes;
        const auto length = static_cast<long long>(yyleng);
        while (k < n && places[k].number < number) ++k;
        for (; k < n && places[k].number == number; ++k) {
            places[k].offset = offset;
            places[k].length = length;
        }
        offset += length;
        if (k == n) break;  // the rest of the input is not needed
    }
    reset_lex();
    return offset + static_cast<long long>(lex::skipped_bytes - skipped);
}

}  // namespace zorvet
