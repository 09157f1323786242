// Fuzz target: the scanner and token fetching alone. The tokens of an input
// are fetched once from a seekable stream, one get_token call each, and
// checked against what token fetching promises; then they are fetched again
// from a stream that cannot seek, taking a run of plain tokens at once after
// every plain token, and must come out the same.
//
// Input layout:
//   byte 0   option flags: 1 -!, 2 -A, 4 -u; 8: plain runs take line feeds;
//            16: the input is stretched (bytes 1 to 4 follow); 32: plain
//            runs take characters of two bytes or more; 64: control words,
//            "^", "_" and brackets; 128: braces, as on an empty stack
//   byte 1-2 with 16: the place of a piece of the input, little-endian, modulo
//            its length
//   byte 3   with 16: the piece's length, 1 + (byte & 3)
//   byte 4   with 16: the piece stands 1 + 512 * byte times in its place, so
//            that small inputs make tokens and lines longer than the
//            scanner's buffer
//   the rest: the input
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.hpp"
#include "src/gettoken.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

// A fetched token, kept small: a stretched input has many.
struct Seen {
    int type;
    long long line;
    long long number;
    std::uint64_t text_hash;
    long long bad_tokens;  // the run's bad-token count after this token
};

std::uint64_t text_hash(const char* text) {
    std::uint64_t h = 14695981039346656037u;
    for (; *text != '\0'; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 1099511628211u;
    return h;
}

Seen seen_now() {
    return {token.type, token.line, token.number, text_hash(token.text), get_bad_token_count()};
}

bool same(const Seen& a, const Seen& b) {
    return a.type == b.type && a.line == b.line && a.number == b.number &&
           a.text_hash == b.text_hash && a.bad_tokens == b.bad_tokens;
}

[[noreturn]] void fail(const char* what, const Token& t) {
    std::fprintf(harness_log(), "token %lld (line %lld, type %d, text '%s'): %s\n", t.number,
                 t.line, t.type, t.text, what);
    std::abort();
}

bool is_returned_type(int type) {
    return (type >= Other && type <= EndEnv) || type == Macro || type == Newline || type == Space ||
           (type >= ErrBegEnd && type <= ErrVerbNL);
}

// What every fetched token must satisfy, given the one before it.
void check_token(const Token& t, const Token& before, long long newlines_in_input) {
    if (!is_returned_type(t.type)) fail("a type that token fetching never returns", t);
    const std::size_t length = strnlen(t.text, sizeof t.text);
    if (length > static_cast<std::size_t>(max_token_length)) fail("text too long", t);
    const char* lf = std::strchr(t.text, '\n');
    if (t.type == Newline || t.type == ErrVerbNL) {
        if (std::strcmp(t.text, "\n") != 0) fail("a line end token is not one line feed", t);
    } else if (t.type == ErrVerbSpace) {
        if (lf != nullptr && lf[1] != '\0') fail("a line feed inside a \\verb token", t);
    } else if (lf != nullptr) {
        fail("a line feed in a token that holds none", t);
    }
    if (t.number <= before.number) fail("token numbers do not grow", t);
    if (t.line < before.line) fail("line numbers go back", t);
    if (t.line > 1 + newlines_in_input) fail("a line after the last line", t);
}

std::vector<Seen> seen;
}  // namespace
}  // namespace zorvet

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    const Stretched_Input input = stretch_input(data, size);
    const std::uint8_t flags = input.flags;
    const std::uint8_t* text = input.text;
    const std::size_t text_size = input.size;
    long long newlines = 0;
    for (std::size_t i = 0; i < text_size; ++i) newlines += text[i] == '\n';

    start_fresh_run();
    print_tokens = (flags & 1) != 0;
    allow_ASCII96_chars_only = (flags & 2) != 0;
    allow_non_UTF8_chars = (flags & 4) != 0;
    file_name = "in.tex";
    init_message_list();

    seen.clear();
    std::FILE* f = open_bytes(text, text_size, true);
    init_get_token(f);
    Token before = token;
    while (get_token()) {
        check_token(token, before, newlines);
        seen.push_back(seen_now());
        before = token;
    }
    if (token.type != NoToken || token.text[0] != '\0') fail("the end leaves a token", token);
    if (get_token() != 0) fail("a token after the end", token);
    std::fclose(f);

    // Again from a stream that cannot seek, with the plain-run path.
    start_fresh_run();
    print_tokens = (flags & 1) != 0;
    allow_ASCII96_chars_only = (flags & 2) != 0;
    allow_non_UTF8_chars = (flags & 4) != 0;
    init_message_list();
    f = open_bytes(text, text_size, false);
    init_get_token(f);
    std::size_t i = 0;
    while (get_token()) {
        if (i >= seen.size() || !same(seen_now(), seen[i])) fail("the second fetch differs", token);
        ++i;
        const bool commands = (flags & 64) != 0;
        const Plain_Run_Rules rules{
            .fetch = {.newlines = (flags & 8) != 0, .non_ascii = (flags & 32) != 0},
            .commands = {.words = commands ? any_plain_word : nullptr},
            .tokens = {.ups = commands, .downs = commands, .brackets = commands},
            .stack = {.braces = (flags & 128) != 0, .room = 63},
        };
        const Plain_Run& run = get_plain_run(rules);
        if (run.fetch.count == 0) continue;
        // get_token delivers no comment
        i += static_cast<std::size_t>(run.fetch.count - run.fetch.comments);
        if (i > seen.size() || !same(seen_now(), seen[i - 1]))
            fail("a plain run ends elsewhere than its tokens", token);
    }
    if (i != seen.size()) fail("the second fetch ends early", token);
    std::fclose(f);
    return 0;
}
