// The scanner: cuts the bytes of one input into tokens by longest match over
// a table of byte classes, in two start conditions (normal and verbatim).
#pragma once

#include <cstddef>
#include <cstdio>

#include "src/token.hpp"

namespace zorvet {

// Bytes of a token that the scanner keeps. Beyond them nothing of a token
// matters to token fetching (only comments hold a line feed beyond that
// point, and a comment's text is replaced), so a long token is never held
// whole: yytext then holds its first lex_kept_bytes bytes.
inline constexpr std::size_t lex_kept_bytes = 257;

extern std::FILE* yyin;     // the stream being scanned
extern const char* yytext;  // the token's bytes (at most lex_kept_bytes), NUL-terminated
extern std::size_t yyleng;  // the token's full length in bytes

// The type code of the next token, or 0 at the end of the input. A read
// error ends the program with status 2.
int yylex();

// 1: no further input follows the end of a stream.
int yywrap();

// Forgets everything buffered and returns to the normal condition (a fresh
// scanner); for harnesses that scan several unrelated inputs.
void reset_lex();

namespace lex {

// Bytes consumed in no token (carriage returns, "\verb" with its argument),
// since the program started: with the token lengths, where each token lies.
extern unsigned long long skipped_bytes;

// For the plain run, which cuts the buffered bytes as the scanner does: the
// length of the "\begin{" or "\end{" at p, with the type of token it begins,
// where a byte follows it before `end`; else 0.
std::size_t environment_prefix(const unsigned char* p, const unsigned char* end, int& type);

// The end of the comment at p (its "%"): behind its line feed and the blanks
// and tabs that begin the next line, when the byte behind them is buffered;
// else null.
const unsigned char* comment_end(const unsigned char* p);

}  // namespace lex

}  // namespace zorvet
