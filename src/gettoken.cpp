// Token fetching: the only way the checker obtains tokens. Owns the line and
// token counts (in `token`), the end-of-input flag, the UTF-8 box of the
// current file and the run-wide count of bad characters.
#include "src/gettoken.hpp"

#include <cstring>

#include "src/lex.hpp"
#include "src/token.hpp"
#include "src/utf8.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

int at_EOF = 0;                // the scanner has reported the end of the input
utf8_box u_box;                // decoding state, carried from token to token
long long bad_token_count = 0; // bad characters since the program started
long long pending_newlines = 0;  // line feeds in the text of the token read last

constexpr char end_document[] = R"(\end{document})";

void report_bad_token() {
    report(Warning, "bad token %s", &token);
    if (++bad_token_count > 32) report(Fatal, "too many bad tokens", nullptr);
}

int count_newlines(const char* text) {
    int n = 0;
    for (; *text != '\0'; ++text) n += *text == '\n';
    return n;
}

void examine_characters() {
    for (const char* p = token.text; *p != '\0'; ++p) {
        const int c = static_cast<unsigned char>(*p);
        if (c < 32 && c != '\t' && c != '\n' && c != '\r') report_bad_token();
        if (allow_ASCII96_chars_only) {
            if (c >= 128) report_bad_token();
            return;  // only the first character of a token in this mode
        }
        // An idle box answers 1 to every ASCII byte and stays idle.
        if (c < 128 && c != 0 && u_box.received == 0 && u_box.pending == 0) continue;
        if (box_utf8(c, &u_box) < 0) report_bad_token();
    }
}

}  // namespace

void init_get_token(std::FILE* stream) {
    at_EOF = 0;
    yyin = stream;
    init_token();
    clear_utf8_box(&u_box);
    pending_newlines = 0;
}

int get_token() {
    if (at_EOF) return 0;
    for (;;) {
        int type;
        if (std::strcmp(token.text, end_document) == 0) {
            // Everything after the end of the document is read and thrown away.
            while (yylex() != 0) {
            }
            type = 0;
        } else {
            type = yylex();
        }
        token.type = type;
        if (type == 0) {
            token.text[0] = '\0';
            at_EOF = 1;
            return 0;
        }
        token.line += pending_newlines;
        ++token.number;
        if (type == Comment) {
            std::memcpy(token.text, "%\n", 3);
            pending_newlines = 1;
            continue;
        }
        const std::size_t length = strnlen(yytext, max_token_length + 1);
        if (length > max_token_length) {
            report(Error, "overly long token; discarded", nullptr);
            pending_newlines = count_newlines(yytext);
            continue;
        }
        std::memcpy(token.text, yytext, length + 1);
        pending_newlines = count_newlines(token.text);
        if (!allow_non_UTF8_chars) examine_characters();
        if (print_tokens) print_token("gettoken", token);
        return 1;
    }
}

long long get_bad_token_count() { return bad_token_count; }
void set_bad_token_count(long long count) { bad_token_count = count; }

}  // namespace zorvet
