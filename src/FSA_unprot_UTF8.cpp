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

Utf8_Count count{0, 0, false};
Token unprot_UTF8_token;  // the token that last made a run two or longer

constexpr char unprotected[] = "UTF8 string(s) unprotected";

}  // namespace

void init_unprot_UTF8_FSA() {
    count = {0, 0, false};
}

void unprot_UTF8_FSA_plain_run_rules(Plain_Run_Rules& rules) {
    rules.utf8 = {.count_chars = !allow_unprot_UTF8,
                  .brace_count = count.brace_count,
                  .chars = count.chars,
                  .pair_waiting = count.pair_waiting};
}

void report_unprotected_UTF8(const Token* character) {
    report(Warning, unprotected, character != nullptr ? character : &unprot_UTF8_token);
}

void run_unprot_UTF8_FSA_on_plain_run(const Plain_Run& run) {
    if (allow_unprot_UTF8) return;
    count.brace_count += run.utf8.brace_change;
    count.chars = run.utf8.chars;
    count.pair_waiting = run.utf8.pair_waiting;
    if (run.utf8.pair_number > 0) {
        unprot_UTF8_token.type = Other;
        unprot_UTF8_token.text[0] = static_cast<char>(run.utf8.pair_byte);
        unprot_UTF8_token.text[1] = '\0';
        unprot_UTF8_token.line = run.utf8.pair_line;
        unprot_UTF8_token.number = run.utf8.pair_number;
    }
}

void run_unprot_UTF8_FSA() {
    if (allow_unprot_UTF8) return;
    const int type = token.type;
    if (type == CloseBrace) {
        utf8_step_close_brace(count);
        return;
    }
    if (type == OpenBrace) {
        utf8_step_open_brace(count);
        return;
    }
    if (!utf8_counts(count)) return;  // inside braces nothing else counts
    const auto first = static_cast<unsigned char>(token.text[0]);
    if ((first & 0xC0) == 0x80) return;  // continuation byte: the character is counted already
    if ((first & 0xC0) == 0xC0) {
        if (utf8_step_character(count)) copy_token(unprot_UTF8_token, token);
        return;
    }
    if (first == '\\' && token.text[1] == '\\' && token.text[2] == '\0') {  // the text is "\\"
        utf8_step_forced_break(count);
    } else if (type == Newline) {
        if (utf8_step_line_feed(count)) report(Warning, unprotected, &unprot_UTF8_token);
    } else {
        utf8_step_other(count);
    }
}

}  // namespace zorvet
