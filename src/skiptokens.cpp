// Parameters of known commands and skipped environments. Every token read
// here is fetched directly and bypasses dispatch: it is never stacked, never
// seen by the automata and never changes the math level. No state of its own.
#include "src/skiptokens.hpp"

#include <cstring>
#include <string_view>

#include "src/balance.hpp"
#include "src/gettoken.hpp"
#include "src/info.hpp"
#include "src/lex_scan.hpp"
#include "src/lex_tables.hpp"
#include "src/token.hpp"
#include "src/utf8.hpp"
#include "src/warning.hpp"

namespace zorvet {

namespace {

// The tokens read here reach no automaton, and only braces and brackets
// nest: any plain token, control word, "^" or "_" may come in a run.
constexpr Plain_Run_Rules any_plain = {
    .fetch = {.newlines = true, .non_ascii = true},
    .commands = {.words = any_plain_word},
    .skipped = {.every_word_plain = true},
    .tokens = {.ups = true, .downs = true, .hashes = true},
};

// In a skipped environment only its end token counts: brackets, braces and
// dollars may come in runs too.
constexpr Plain_Run_Rules skipped_body = [] {
    Plain_Run_Rules rules = any_plain;
    rules.tokens.brackets = rules.stack.free_braces = true;
    rules.math.dollars = free_dollars;
    return rules;
}();

// In a bracketed parameter braces do not nest; in a braced one they do, and
// a run ends with the brace that closes the parameter.
constexpr Plain_Run_Rules in_brackets = [] {
    Plain_Run_Rules rules = any_plain;
    rules.stack.free_braces = true;
    return rules;
}();
constexpr Plain_Run_Rules in_braces = [] {
    Plain_Run_Rules rules = any_plain;
    rules.tokens.brackets = rules.stack.braces = rules.stack.last_top_ends = true;
    rules.letters.word_braces = false;
    rules.stack.room = 1 << 30;
    return rules;
}();

// The digit in the first character of a record's value, else 0.
int number_of_parameters(const char* value) {
    if (value == nullptr || value[0] < '0' || value[0] > '9') return 0;
    return value[0] - '0';
}

int get_next_nonblank_token() {
    if (token.type != NoToken) {
        while (get_token() != 0)
            if (!is_blank(token.text[0])) return 1;
    }
    // At end of input the token keeps the line of the last token read.
    report(Error, "premature end of file", &token);
    return 0;
}

void check_token_in_Math() {
    switch (token.type) {
        case Dollar:
        case OpenShortMath:
        case CloseShortMath:
        case OpenLongMath:
        case CloseLongMath:
        case BeginEnv:
        case EndEnv:
            report(Error, "%s in math parameter", &token);
            break;
        case ErrBegEnd:
        case ErrBackslash:
        case ErrVerbSpace:
        case ErrVerbNL:
            report(Error, errortoken2format(token.type), &token);
            break;
        default:
            break;
    }
}

// Called with the opening token in `token`; consumes up to and including the
// closing token that balances it. Only the parameter's own type nests.
void process_one_balanced_parameter(void (*check)(), int open_type, int close_type) {
    const Token opening = token;
    long long depth = 1;  // an input of over 2^31 nested groups must not wrap it
    const bool braced = open_type == OpenBrace;
    Plain_Run_Rules rules = braced ? in_braces : in_brackets;
    if (check == nullptr) {
        // Only a math parameter minds a "$", a math switch or an environment token.
        rules.math.dollars = free_dollars;
        rules.skipped.silent = true;
    }
    for (;;) {
        // Plain tokens draw no math-parameter message; of them only braces
        // nest, and only in a braced parameter, where a run ends with the
        // brace that closes it.
        if (braced) rules.stack.brace_tops = depth < (1 << 30) ? static_cast<int>(depth) : 1 << 30;
        const Plain_Run& run = get_plain_run(rules);
        if (braced && run.fetch.count > 0) {
            depth += run.stack.open - run.stack.closed;
            if (depth == 0) return;
        }
        if (get_token() == 0) break;
        if (token.type == close_type) {
            if (--depth == 0) return;
        } else if (token.type == open_type) {
            ++depth;
        }
        if (check != nullptr) check();
    }
    report(Fatal, "non-terminated '%s' parameter", &opening);
}

// Passes over a bad name group up to the first closing brace.
void skip_to_close_brace() {
    while (get_next_nonblank_token() != 0)
        if (token.type == CloseBrace) return;
}

// A definition: the command must be followed by "{", one command, "}".
void check_command_name(const Token& command) {
    if (get_next_nonblank_token() == 0) return;
    if (token.type != OpenBrace) {
        report(Error, "missing { in %s{", &command);
        return;
    }
    if (get_next_nonblank_token() == 0) return;
    if (token.type == Macro) {
        if (get_next_nonblank_token() == 0) return;
        if (token.type == CloseBrace) return;
        report(Error, "bad command name in %s{...}", &command);
    } else {
        // Even when this is the group's own "}", the skip starts after it.
        report(Error, "no command name (missing backslash?) in %s{...}", &command);
    }
    skip_to_close_brace();
}

// The first `math` counted parameters are math, the rest up to `total` are
// skipped; bracketed options before any of them are passed over uncounted.
void read_parameters(const Token& command, int math, int total) {
    for (int i = 0; i < total; ++i) {
        if (get_next_nonblank_token() == 0) return;
        while (token.type == OpenBracket) {
            process_one_balanced_parameter(nullptr, OpenBracket, CloseBracket);
            if (get_next_nonblank_token() == 0) return;
        }
        if (token.type == OpenBrace) {
            process_one_balanced_parameter(i < math ? check_token_in_Math : nullptr, OpenBrace,
                                           CloseBrace);
            if (token.type == NoToken) return;
        } else {
            // The offending token counts as this parameter.
            report(Warning, "strange or missing  parameter for %s", &command);
        }
    }
}

}  // namespace

const unsigned char* skipped_group_end(const unsigned char* p, const unsigned char* end,
                                       bool take_chars, Group_Tokens& g) {
    using namespace lex;
    long long depth = 0;
    for (;;) {
        if (p >= end) return nullptr;
        const unsigned char b = *p;
        if (plain_token_byte[b]) {
            // One-byte tokens, in bulk; the NUL behind the data stops them.
            const unsigned char* const q = skip_plain_bytes(p + 1);
            g.tokens += q - p;
            p = q;
            continue;
        }
        if (b >= 0x80) {
            // Whole characters only, each byte a token.
            const int n = sequence_length[b];
            if (!take_chars || n == 0 || end - p < n || !whole_sequence(p, n)) return nullptr;
            g.tokens += n;
            ++g.chars;
            p += n;
            continue;
        }
        int action = A_NONE;
        const unsigned char* const accepted = match_token(p, end, action);
        if (accepted == nullptr) return nullptr;
        switch (action) {
            case A_SKIP:  // a carriage return: no token
                break;
            case Comment:
                ++g.tokens;
                ++g.comments;
                ++g.newlines;
                break;
            case OpenBrace:
                ++depth;
                ++g.tokens;
                break;
            case CloseBrace:
                ++g.tokens;
                if (--depth == 0) return accepted;
                break;
            case BeginEnv:
            case EndEnv:
                return nullptr;
            case Newline:
                ++g.tokens;
                ++g.newlines;
                break;
            default:
                if (action <= 0 || accepted - p > 64 || holds_checked_byte(p, accepted))
                    return nullptr;
                ++g.tokens;
        }
        p = accepted;
    }
}

void process_special_parameters() {
    const Info_Values values = info_values(token.text);
    if (values[cmdpar] != nullptr) {
        const Token command = token;
        check_command_name(command);
        return;
    }
    const int m = number_of_parameters(values[mathpar]);
    const int s = number_of_parameters(values[skippar]);
    if (m == 0 && s == 0) return;
    const Token command = token;
    read_parameters(command, m, m > s ? m : s);
}

void skip_environment() {
    // Kept apart from the converter's buffer, which the next call reuses.
    char end_text[max_token_length + 1];
    const char* end = transient_end_token_from_begin_token(token.text);
    constexpr auto max_length = static_cast<std::size_t>(max_token_length);
    std::size_t n = std::strlen(end);
    if (n > max_length) n = max_length;
    std::memcpy(end_text, end, n);
    end_text[n] = '\0';
    // Runs take any token but the end token.
    Plain_Run_Rules rules = skipped_body;
    rules.skipped.silent = true;
    rules.skipped.stop_text = std::string_view(end_text, n);
    while (get_token() != 0) {
        if (std::strcmp(token.text, end_text) == 0) return;
        get_plain_run(rules);
    }
    report(Error, "premature end of file", &token);
}

}  // namespace zorvet
