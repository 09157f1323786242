// Token record and type names; owns the current token `token`.
#include "src/token.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "src/assert.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

// Owns the one current token that other code reads and copies, and turns type codes into names and
// message formats. init_token puts it in the state before any token is read, and copy_token
// carries records to and from it. The name table serves token_type2string, which print_token calls
// for its debug line.
Token token;

namespace {

constexpr const char* unknown_token = ">>>> unknown token <<<<";

// Indexed by code - 1001; the places of 1022 to 1030 hold no type.
// clang-format off
constexpr std::array<const char*, 34> type_names = {
    "Other",          "Dollar",        "OpenBracket",   "CloseBracket",   "OpenBrace",
    "CloseBrace",     "Up",            "Down",          "Hash",           "Letter",
    "OpenShortMath",  "CloseShortMath", "OpenLongMath", "CloseLongMath",  "BeginEnv",
    "EndEnv",         "NewEnv",        "Macro",         "Newline",        "Space",
    "Comment",        nullptr,         nullptr,         nullptr,          nullptr,
    nullptr,          nullptr,         nullptr,         nullptr,          nullptr,
    "ErrBegEnd",      "ErrBackslash",  "ErrVerbSpace",  "ErrVerbNL",
};
// clang-format on
static_assert(type_names.size() == last_token_type - first_token_type + 1);

}  // namespace

// The copy loop has no bound, so the source text must hold a NUL within its array. Bytes behind
// the NUL in the target keep their old values.
void copy_token(Token& to, const Token& from) {
    to.type = from.type;
    to.line = from.line;
    to.number = from.number;
    // Texts are short: one pass, up to and with the NUL.
    for (std::size_t i = 0;; ++i)
        if ((to.text[i] = from.text[i]) == '\0') break;
}

void init_token() {
    token.type = NoToken;
    token.text[0] = '\0';
    token.line = 1;
    token.number = 0;
}

const char* token_type2string(int type) {
    // This test must precede the subtraction: code 1000 would give -1, a huge index once cast.
    // Code 1018 gives index 17, "Macro"; 1022 passes but finds a null place, hence the second
    // test.
    if (type < first_token_type || type > last_token_type) return unknown_token;
    const char* name = type_names[static_cast<std::size_t>(type - first_token_type)];
    return name != nullptr ? name : unknown_token;
}

const char* errortoken2format(int type) {
    // clang-format off
    switch (type) {
        // Of the four formats only this one has a place for an argument.
        case ErrBegEnd: return "malformed %s";
        case ErrBackslash: return R"(incorrect use of \)";
        case ErrVerbSpace: return R"(\verb followed by space)";
        case ErrVerbNL: return R"(\verb ended by end of line)";
        default: _failed_assertion("token", 63, "unknown lex error code");
    }
    // clang-format on
}

void print_token(const char* where, const Token& t) {
    // Only a text that is a lone line feed is replaced, which keeps its debug output on one line.
    const char* text = (t.text[0] == '\n' && t.text[1] == '\0') ? "<NL>" : t.text;
    std::printf("From %s: token %lld,%lld:\t", where, t.line, t.number);
    put_outside_text(stdout, text);
    std::printf("\t%s\n", token_type2string(t.type));
    check_standard_output();
}

}  // namespace zorvet
