// Token fetching: the only way the checker obtains tokens. Owns the line and
// token counts (in `token`), the end-of-input flag, the UTF-8 box of the
// current file and the run-wide count of bad characters.
#include "src/gettoken.hpp"

#include <cstring>

#include "src/lex.hpp"
#include "src/plain_run.hpp"
#include "src/token.hpp"
#include "src/utf8.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

int at_EOF = 0;                           // the scanner has reported the end of the input
bool document_ended = false;              // the token returned last was "\end{document}"
bool plain_runs = true;                   // get_plain_run takes runs at all
utf8_box u_box;                           // decoding state, carried from token to token
long long bad_token_count = 0;            // bad characters since the program started
long long pending_newlines = 0;           // line feeds in the text of the token read last
const Plain_Run_Rules* permit = nullptr;  // what the next get_token may take as a run; one use
bool permitted = false;
Plain_Run_Taker taker = nullptr;  // who is handed a permitted run
Plain_Run taken{};                // the run taken last

constexpr char end_document[] = R"(\end{document})";

// get_plain_run into `run`: false for no token, and `run` then stays unset.
// The caller has seen plain_run_may_begin.
bool take_plain_run(const Plain_Run_Rules& asked, Plain_Run& run) {
    if (print_tokens || !plain_runs || document_ended) return false;  // the dump shows every token
    const bool box_in_use = !allow_non_UTF8_chars && !allow_ASCII96_chars_only;
    if (box_in_use && !utf8_box_passes_ascii(&u_box)) return false;
    unsigned char last = 0;
    int last_type = 0;
    const long long first_line = token.line + pending_newlines;  // of the run's first token
    // The line feeds before the one that warns.
    const long long before_warning =
        asked.math.warning_line >= first_line ? asked.math.warning_line - first_line : -1;
    // In ASCII-only mode each byte from 0x80 is a bad token.
    read_plain_run(asked, !allow_ASCII96_chars_only, before_warning, run, last, last_type);
    if (run.fetch.count == 0) return false;
    // Lines and numbers in the run become whole.
    if (run.utf8.pair_number > 0) {
        run.utf8.pair_number += token.number;
        run.utf8.pair_line += first_line;
    }
    if (run.math.number > 0) {
        run.math.number += token.number;
        run.math.line += first_line;
    }
    for (int i = 0; i < run.stack.open; ++i) {
        run.stack.open_number[i] += token.number;
        run.stack.open_line[i] += first_line;
    }
    for (int i = 0; i < run.warnings.count; ++i) {
        Run_Warning& w = run.warnings.list[i];
        if (w.from_before_run) continue;
        w.token.number += token.number;
        w.token.line += first_line;
    }
    token.number += run.fetch.count;
    // Each token's line is the one it begins on; a line feed ends its own.
    const int last_newline = last == '\n' ? 1 : 0;
    token.line += pending_newlines + run.fetch.newlines - last_newline;
    pending_newlines = last_newline;
    token.type = last_type;
    if (yyleng > 0) {
        // A token of more bytes: a command or "|see" (a text of all printable ASCII).
        std::memcpy(token.text, yytext, yyleng + 1);
    } else {
        token.text[0] = static_cast<char>(last);
        token.text[1] = '\0';
    }
    if (box_in_use) utf8_box_take_run(&u_box, last, run.fetch.chars > 0);
    return true;
}

void report_bad_token(int byte) {
    report_byte(Warning, "bad token %s", &token, byte);
    if (++bad_token_count > 32) report(Fatal, "too many bad tokens", nullptr);
}

// Only these tokens hold a line feed, one each: a Newline, an ErrVerbNL, and
// an ErrVerbSpace that "\verb" ends with it (comments are counted apart).
int newlines_in(int type, const char* text, std::size_t length) {
    if (type == Newline || type == ErrVerbNL) return 1;
    return type == ErrVerbSpace && length > 0 && text[length - 1] == '\n' ? 1 : 0;
}

void examine_characters(int type, std::size_t length) {
    // Printable ASCII (tab, line feed and carriage return too) draws no
    // report from an idle box or one that holds an ASCII byte back: such a
    // box ends up holding the last byte, or stays idle. A command is all
    // printable ASCII.
    if (length > 0 && utf8_box_passes_ascii(&u_box)) {
        std::size_t i = type == Macro ? length : 0;
        for (; i < length; ++i) {
            const auto c = static_cast<unsigned char>(token.text[i]);
            if ((c < 32 && c != '\t' && c != '\n' && c != '\r') || c >= 128) break;
        }
        if (i == length) {
            if (!allow_ASCII96_chars_only && u_box.pending != 0)
                u_box.held = static_cast<unsigned char>(token.text[length - 1]);
            return;
        }
    }
    for (const char* p = token.text; *p != '\0'; ++p) {
        const int c = static_cast<unsigned char>(*p);
        const int byte = static_cast<int>(p - token.text);
        if (c < 32 && c != '\t' && c != '\n' && c != '\r') report_bad_token(byte);
        if (allow_ASCII96_chars_only) {
            if (c >= 128) report_bad_token(byte);
            return;  // only the first character of a token in this mode
        }
        if (c < 128 && c != 0 && utf8_box_passes_ascii(&u_box)) {
            utf8_box_take_run(&u_box, static_cast<unsigned char>(c), false);
            continue;
        }
        if (box_utf8(c, &u_box) < 0) report_bad_token(byte);
    }
}

}  // namespace

void init_get_token(std::FILE* stream) {
    at_EOF = 0;
    permitted = false;
    document_ended = false;
    yyin = stream;
    init_token();
    clear_utf8_box(&u_box);
    pending_newlines = 0;
}

int get_token() {
    if (at_EOF) return 0;
    if (permitted) {
        permitted = false;
        if (take_plain_run(*permit, taken)) taker(taken);
    }
    for (;;) {
        int type;
        if (document_ended) {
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
        if (yyleng == 1) {
            // Most tokens: one byte, or the empty text of a NUL.
            const char c = yytext[0];
            token.text[0] = c;
            token.text[1] = '\0';
            pending_newlines = c == '\n' ? 1 : 0;
            const auto u = static_cast<unsigned char>(c);
            const bool ascii = u >= 0x20 && u < 0x80;
            if (allow_non_UTF8_chars || u == 0 || (ascii && utf8_box_is_idle(&u_box))) {
                // nothing to examine, or an idle box that stays idle
            } else if (ascii && utf8_box_passes_ascii(&u_box) && !allow_ASCII96_chars_only) {
                utf8_box_take_run(&u_box, u, false);  // verdict 1
            } else {
                examine_characters(type, 1);
            }
            if (print_tokens) print_token("gettoken", token);
            document_ended = false;
            return 1;
        }
        // The text reads as a C string: it ends at a NUL byte. It is copied
        // while the NUL is looked for (a token is short); the one byte more
        // that tells an overly long text still fits in token.text.
        static_assert(sizeof token.text == max_token_length + 1);
        const std::size_t limit = yyleng < sizeof token.text ? yyleng : sizeof token.text;
        std::size_t length = 0;
        for (; length < limit && yytext[length] != '\0'; ++length)
            token.text[length] = yytext[length];
        if (length > max_token_length) {
            report(Error, "overly long token; discarded", nullptr);
            pending_newlines = 0;  // such a token holds no line feed
            continue;
        }
        token.text[length] = '\0';
        pending_newlines = newlines_in(type, token.text, length);
        if (!allow_non_UTF8_chars) examine_characters(type, length);
        if (print_tokens) print_token("gettoken", token);
        document_ended = type == EndEnv && std::strcmp(token.text, end_document) == 0;
        return 1;
    }
}

Plain_Word any_plain_word(const char*, std::size_t, bool) {
    return word_plain;
}

const Plain_Run& get_plain_run(const Plain_Run_Rules& rules) {
    if (!plain_run_may_begin() || !take_plain_run(rules, taken)) taken.fetch.count = 0;
    return taken;
}

bool plain_run_ahead() {
    return plain_run_may_begin();
}

void permit_plain_run(const Plain_Run_Rules* rules, Plain_Run_Taker run_taker) {
    permit = rules;
    taker = run_taker;
    permitted = true;
}

void set_plain_runs(bool on) {
    plain_runs = on;
}

long long get_bad_token_count() {
    return bad_token_count;
}
void set_bad_token_count(long long count) {
    bad_token_count = count;
}

}  // namespace zorvet
