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

// Takes the run of plain tokens that stands next in the buffer (see
// Plain_Run; carriage returns yield none), with line feeds and whole
// characters as the rules allow (it ends before one of five or six bytes,
// which only a skipped parameter group takes; the lines and numbers it
// notes count within the run: the caller makes them whole). Nothing is
// read from the stream. Called only between tokens in the normal condition.
// The run goes to `run`, the last byte of its last token to `last`.
// Characters of two bytes or more are taken only if `non_ascii` allows them
// too, and no Newline token once `newlines` line feeds (those of comments
// too) are taken, unless it is -1; a "$" that opens math sets a new count.
// The type of the last token goes to `last_type` (0 for no token); when it
// is one of more bytes, its text is left in yytext and yyleng (0 otherwise).
void lex_plain_run(const Plain_Run_Rules& rules, bool non_ascii, long long newlines, Plain_Run& run,
                   unsigned char& last, int& last_type);

// Are the next two buffered bytes ones that may begin a plain run (line
// feeds and bytes from 0x80 count, and a backslash with a letter behind it)?
bool lex_plain_run_ahead();

// 1: no further input follows the end of a stream.
int yywrap();

// Forgets everything buffered and returns to the normal condition (a fresh
// scanner); for harnesses that scan several unrelated inputs.
void reset_lex();

}  // namespace zorvet
