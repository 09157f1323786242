// Pair matching: the one rule that says which two delimiter texts close each
// other, and the two converters between an environment's begin and end text.
#include "src/balance.hpp"

#include <cstring>

#include "src/assert.hpp"
#include "src/token.hpp"

namespace zorvet {

namespace {

constexpr const char begin_prefix[] = "\\begin{";  // 7 characters
constexpr const char end_prefix[] = "\\end{";      // 5 characters
constexpr std::size_t begin_length = sizeof begin_prefix - 1;
constexpr std::size_t end_length = sizeof end_prefix - 1;

// Large enough for the longer prefix plus the rest of any token text.
constexpr std::size_t converter_size = begin_length + max_token_length + 1;

char begin_buffer[converter_size];  // result of transient_begin_token_from_end_token
char end_buffer[converter_size];    // result of transient_end_token_from_begin_token

bool begins_with(const char* text, const char* prefix, std::size_t length) {
    return std::strncmp(text, prefix, length) == 0;
}

// Writes prefix and then rest (with its NUL) into buffer, cutting an over-long
// rest so that the buffer never overflows.
const char* compose(char* buffer, const char* prefix, std::size_t prefix_length, const char* rest) {
    std::memcpy(buffer, prefix, prefix_length);
    std::size_t room = converter_size - prefix_length - 1;
    std::size_t rest_length = std::strlen(rest);
    if (rest_length > room) rest_length = room;
    std::memcpy(buffer + prefix_length, rest, rest_length);
    buffer[prefix_length + rest_length] = '\0';
    return buffer;
}

}  // namespace

int is_balanced_pair(const char* open, const char* close) {
    // Rule 1: "$" with "$", first characters only.
    if (open[0] == '$') return closes_pair('$', close[0]) ? 1 : 0;
    // Rules 2 to 4: whole texts, told byte by byte (the commonest tokens).
    if (open[0] == '{')
        return open[1] == '\0' && closes_pair('{', close[0]) && close[1] == '\0' ? 1 : 0;
    if (open[0] != '\\') return 0;
    if ((open[1] == '(' || open[1] == '[') && open[2] == '\0') {
        const char want = open[1] == '(' ? ')' : ']';
        return close[0] == '\\' && close[1] == want && close[2] == '\0' ? 1 : 0;
    }
    // Rule 5: "\begin{" rest with "\end{" rest. Most closers asked about
    // inside an environment are braces and dollars: told by their first bytes.
    if (close[0] != '\\' || close[1] != 'e') return 0;
    return begins_with(open, begin_prefix, begin_length) &&
                   begins_with(close, end_prefix, end_length) &&
                   closes_environment(open, std::strlen(open), close, std::strlen(close))
               ? 1
               : 0;
}

const char* transient_begin_token_from_end_token(const char* text) {
    if (!begins_with(text, end_prefix, end_length))
        _failed_assertion("balance", 44, R"(token not \end{ token)");
    return compose(begin_buffer, begin_prefix, begin_length, text + end_length);
}

const char* transient_end_token_from_begin_token(const char* text) {
    if (!begins_with(text, begin_prefix, begin_length))
        _failed_assertion("balance", 59, R"(token is not \begin token)");
    return compose(end_buffer, end_prefix, end_length, text + begin_length);
}

}  // namespace zorvet
