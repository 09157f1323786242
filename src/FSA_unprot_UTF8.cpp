// Unprotected-UTF-8 automaton: a line holding two or more non-ASCII
// characters in a row outside every brace group. Owns the brace depth, the run
// count, the pending flag and the token that carries the pending warning.
#include "src/FSA_unprot_UTF8.hpp"

#include <cstring>

#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

long long unprot_UTF8_brace_count = 0;  // +1 per "{", -1 per "}"; may go below 0
long long unprot_UTF8_char_cnt = 0;     // non-ASCII characters in the current run
int unprot_UTF8_token_present = 0;      // a run of two or more awaits its line end
Token unprot_UTF8_token;                // the token that last made a run two or longer

constexpr char unprotected[] = "UTF8 string(s) unprotected";

}  // namespace

void init_unprot_UTF8_FSA() {
    unprot_UTF8_brace_count = 0;
    unprot_UTF8_token_present = 0;
    unprot_UTF8_char_cnt = 0;
}

void unprot_UTF8_FSA_plain_run_rules(Plain_Run_Rules& rules) {
    rules.count_chars = !allow_unprot_UTF8;
    rules.utf8_brace_count = unprot_UTF8_brace_count;
    // Two or more count alike.
    rules.utf8_chars = unprot_UTF8_char_cnt < 2 ? static_cast<int>(unprot_UTF8_char_cnt) : 2;
    rules.pair_waiting = unprot_UTF8_token_present != 0;
}

void report_unprotected_UTF8(const Token* character) {
    report(Warning, unprotected, character != nullptr ? character : &unprot_UTF8_token);
}

void run_unprot_UTF8_FSA_on_plain_run(const Plain_Run& run) {
    if (allow_unprot_UTF8) return;
    unprot_UTF8_brace_count += run.utf8_brace_change;
    unprot_UTF8_char_cnt = run.utf8_chars;
    unprot_UTF8_token_present = run.utf8_pair_waiting ? 1 : 0;
    if (run.pair_number > 0) {
        unprot_UTF8_token.type = Other;
        unprot_UTF8_token.text[0] = static_cast<char>(run.pair_byte);
        unprot_UTF8_token.text[1] = '\0';
        unprot_UTF8_token.line = run.pair_line;
        unprot_UTF8_token.number = run.pair_number;
    }
}

void run_unprot_UTF8_FSA() {
    if (allow_unprot_UTF8) return;
    const int type = token.type;
    if (type == CloseBrace) {
        --unprot_UTF8_brace_count;
        return;
    }
    if (type == OpenBrace) {
        if (++unprot_UTF8_brace_count > 0) return;
    } else if (unprot_UTF8_brace_count > 0) {
        return;
    }
    const auto first = static_cast<unsigned char>(token.text[0]);
    if ((first & 0xC0) == 0x80) return;  // continuation byte: the character is counted already
    if ((first & 0xC0) == 0xC0) {
        if (++unprot_UTF8_char_cnt >= 2) {
            unprot_UTF8_token_present = 1;
            copy_token(unprot_UTF8_token, token);
        }
        return;
    }
    unprot_UTF8_char_cnt = 0;
    if (first == '\\' && token.text[1] == '\\' && token.text[2] == '\0') {  // the text is "\\"
        unprot_UTF8_token_present = 0;  // a forced line break protects the runs before it
    } else if (type == Newline && unprot_UTF8_token_present != 0) {
        report(Warning, unprotected, &unprot_UTF8_token);
        unprot_UTF8_token_present = 0;
        unprot_UTF8_char_cnt = 0;
    }
}

}  // namespace zorvet
