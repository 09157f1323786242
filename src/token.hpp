// The token record, the current token, the token type codes with their names,
// the message formats of the scanner's error tokens, and a debug print.
#pragma once

#include <cstddef>

namespace zorvet {

// Type codes: 1001 plus the place in the name table; 0 means no token.
enum : int {
    NoToken = 0,
    Other = 1001,
    Dollar,          // 1002
    OpenBracket,     // 1003
    CloseBracket,    // 1004
    OpenBrace,       // 1005
    CloseBrace,      // 1006
    Up,              // 1007
    Down,            // 1008
    Hash,            // 1009
    Letter,          // 1010
    OpenShortMath,   // 1011
    CloseShortMath,  // 1012
    OpenLongMath,    // 1013
    CloseLongMath,   // 1014
    BeginEnv,        // 1015
    EndEnv,          // 1016
    NewEnv,          // 1017, never produced by the scanner
    Macro,           // 1018
    Newline,         // 1019
    Space,           // 1020
    Comment,         // 1021
    // 1022 to 1030 are not assigned
    ErrBegEnd = 1031,
    ErrBackslash,  // 1032
    ErrVerbSpace,  // 1033
    ErrVerbNL,     // 1034
};
inline constexpr int first_token_type = Other;
inline constexpr int last_token_type = ErrVerbNL;

inline constexpr int max_token_length = 256;  // characters, without the NUL

// One token, always copied whole. Line and number are 64-bit so that they
// stay right in inputs of more than 2^31 lines or tokens.
struct Token {
    int type;                         // type code, 0 for none
    char text[max_token_length + 1];  // raw bytes, NUL-terminated
    long long line;                   // 1-based line on which the token begins
    long long number;                 // ordinal in the current input, 1 for the first
};

extern Token token;  // the current token

// One of the six ASCII white-space bytes (a byte from 0x80 is none): what
// makes a token, or an info-file field separator, a blank.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies a token record whole as far as it can be seen: the bytes behind the
// text's NUL are left out, which matters where copies are made per token.
void copy_token(Token& to, const Token& from);

// type 0, empty text, line 1, number 0.
void init_token();

// The name of a type code, or ">>>> unknown token <<<<".
const char* token_type2string(int type);

// The message format of an error token type; any other code is an internal error.
const char* errortoken2format(int type);

// One debug line: "From %s: token %d,%d:\t%s\t%s\n".
void print_token(const char* where, const Token& t);

}  // namespace zorvet
