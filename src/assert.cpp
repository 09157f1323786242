// The internal-error exit.
#include "src/assert.hpp"

#include <cstdio>
#include <cstdlib>

#include "src/token.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

void _failed_assertion(const char* file, int line, const char* message) {
    // A null name becomes an empty text, so the report then starts with a bare colon, as in ":12:
    // >>>> zorvet internal error".
    const char* name = file_name != nullptr ? file_name : "";
    std::fputc('\n', stdout);
    put_outside_text(stdout, name);
    std::printf(":%lld: >>>> zorvet internal error %s\n", token.line, message);
    // Flushed before stderr is written, so the two reports keep their order when both streams
    // share one terminal.
    std::fflush(stdout);
    std::fputc('\n', stderr);
    put_outside_text(stderr, name);
    std::fprintf(stderr, ":%lld: >>>> zorvet internal error %s\n", token.line, message);
    std::fprintf(stderr, "\t >>>> in \"%s\", line %d\n", file, line);
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace zorvet
