// Token dispatch: runs the automata, stacks delimiters, tracks the math level
// and checks single tokens, then hands each token to parameter handling.
// Owns the math level and the tokens that opened it.
#include "src/processtoken.hpp"

#include <cstring>
#include <string_view>

#include "src/FSA.hpp"
#include "src/FSA_protect.hpp"
#include "src/FSA_unprot_UTF8.hpp"
#include "src/assert.hpp"
#include "src/balance.hpp"
#include "src/gettoken.hpp"
#include "src/info.hpp"
#include "src/skiptokens.hpp"
#include "src/stack.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

// Math levels: 0 text, 1 "$", 2 "\(", 3 "\[", 4 a math environment.
int math_level = 0;      // the current math mode
Token math_mode_start;   // the token that set the current level
int math_level2 = 0;     // outer level saved while a "$" stretch inside it is open; 0: none
Token math_mode_start2;  // the start token saved with math_level2

void token_to_stack() {
    if (_stp > 0 && is_balanced_pair(stack[_stp - 1].text, token.text) != 0)
        unstack_top_of_stack();
    else
        stack_token();
}

void restore_saved_level() {
    math_level = math_level2;
    copy_token(math_mode_start, math_mode_start2);
}

void raise_math_level(int level) {
    if (math_level2 != 0) {
        restore_saved_level();  // math_level2 stays: its Dollar is still open
    } else if (math_level == 0) {
        math_level = level;
        copy_token(math_mode_start, token);
        return;
    }
    report(Warning, "%s already in math section", &token);
    if (level > math_level) {
        math_level = level;
        copy_token(math_mode_start, token);
    }
}

// "\)" (limit 2), "\]" (3) or the end of a math environment (4).
void close_math(int limit) {
    if (math_level2 != 0) restore_saved_level();
    if (math_level <= limit) math_level = 0;
}

void dollar() {
    if (math_level2 != 0) {
        restore_saved_level();
        math_level2 = 0;
    } else if (math_level == 0) {
        raise_math_level(math_level_after_dollar(0));
    } else if (math_level == 1) {
        math_level = math_level_after_dollar(1);
    } else {
        // A "$" inside "\(", "\[" or an environment starts a stretch of text.
        math_level2 = math_level;
        copy_token(math_mode_start2, math_mode_start);
        math_level = 0;
    }
}

// Only the last Newline of the allowed count plus one warns, and only once.
void check_newline() {
    if (math_level != 1 && math_level != 2) return;
    if (token.line - math_mode_start.line != math_newline_limit()) return;
    report(Warning,
           math_level == 1 ? "too many newlines in $-$ segment"
                           : R"(too many newlines in \(-\) segment)",
           &token);
}

void end_environment() {
    token_to_stack();
    // An end token with a blank before its brace ends no math environment.
    if (std::strncmp(token.text, R"(\end{)", 5) != 0) return;
    if (value_in_info(mathenv, transient_begin_token_from_end_token(token.text)) != nullptr)
        close_math(4);
}

// The rules of the runs that dispatch permits; what does not change from
// token to token is set once a file (and once more when the file's warnings
// are full).
Plain_Run_Rules run_rules{.fetch = {.newlines = true, .non_ascii = true}};

// The verdict that the run asks of commands it does not find in the cache.
Plain_Word word_is_plain(const char* word, std::size_t length, bool blank_follows) {
    bool blank_ok = false;
    const Plain_Word told = records_verdict(word, length, blank_ok);
    // The run asks with no blank in math.
    return verdict_behind(told, blank_ok, blank_follows, run_rules.commands.blank_warns);
}

// An environment token that a run may take: one that only moves the stack,
// with no record for its begin token (for the begin token itself, or that
// of an end token) that skips its body or makes it math, nor a parameter
// record (its text lies in the scanner's buffer, see word_is_plain).
bool environment_is_plain(const char* text, std::size_t length, int type) {
    constexpr unsigned parameters = key_bit(mathpar) | key_bit(skippar) | key_bit(cmdpar);
    const unsigned keys = info_keys_buffered(text, length);
    if ((keys & parameters) != 0) return false;
    if (type == BeginEnv) return (keys & (key_bit(skipenv) | key_bit(mathenv))) == 0;
    // The begin token of "\end{name}".
    char begin[max_token_length + 8];
    std::memcpy(begin, R"(\begin{)", 7);
    std::memcpy(begin + 7, text + 5, length - 5);
    return value_in_info_buffered(mathenv, begin, length + 2) == nullptr;
}

// A run of plain tokens only moves the automata, in the ways it tells, and
// the stack: the "{" entries it closed go, the braces it left open come.
void take_plain_run(const Plain_Run& run) {
    run_FSAs_on_plain_run(run);
    if (run_rules.math.dollars == math_dollars) {
        math_level = run.math.level;
        if (run.math.number > 0) {
            math_mode_start.type = Dollar;
            math_mode_start.text[0] = '$';
            math_mode_start.text[1] = '\0';
            math_mode_start.line = run.math.line;
            math_mode_start.number = run.math.number;
        }
    }
    if (_stp == stack_size) return;  // an overflowed stack is frozen: braces change nothing
    const Plain_Run::Stack& s = run.stack;
    for (int i = 0; i < s.closed; ++i) unstack_top_of_stack();
    for (int i = 0; i < s.open; ++i) {
        if (s.open_text[i] == 'e')
            stack_run_token(BeginEnv, s.open_env[i], static_cast<std::size_t>(s.open_env_length[i]),
                            s.open_line[i], s.open_number[i]);
        else
            stack_run_token(s.open_text[i] == '$' ? Dollar : OpenBrace, &s.open_text[i], 1,
                            s.open_line[i], s.open_number[i]);
    }
}

// The stack as a run starts on it: a "}" closes a "{" on top of the stack,
// a "$" a "$"; the stack takes 63 entries, and once it has overflowed no
// brace or dollar changes it.
void stack_rules(Plain_Run_Rules::Stack& rules) {
    if (_stp == stack_size) {
        rules.brace_tops = rules.room = 1 << 30;
        rules.dollar_tops = 0;
        for (const char*& text : rules.env_tops) text = nullptr;
        rules.no_dollar_below = false;
        return;
    }
    constexpr int most_tops = max_run_open_braces;
    int tops = 0;
    unsigned dollars = 0;
    while (tops < most_tops && tops < _stp) {
        const char* text = stack[_stp - 1 - tops].text;
        rules.env_tops[tops] = nullptr;
        if (text[0] == '$') {
            dollars |= 1u << tops;
        } else if (std::memcmp(text, R"(\begin{)", 7) == 0) {
            // (Seven bytes lie within a token's text; a shorter one differs at its NUL.)
            rules.env_tops[tops] = text;
        } else if (text[0] != '{' || text[1] != '\0') {
            break;
        }
        ++tops;
    }
    rules.brace_tops = tops;
    rules.dollar_tops = dollars;
    // The scan ended at the bottom or at an entry none of them.
    rules.no_dollar_below = tops < most_tops;
    rules.room = _stp < stack_size - 1 ? stack_size - 1 - _stp : 0;
}

// Where plain tokens would only be counted and move the automata that follow
// them, the next fetch may take a whole run of them at once.
void permit_run_after() {
    if (!plain_run_ahead() || !FSAs_can_take_plain_run()) return;
    Plain_Run_Rules& rules = run_rules;
    // Line feeds count in inline math.
    rules.math.warning_line =
        math_level == 1 || math_level == 2 ? math_mode_start.line + math_newline_limit() : 0;
    // Once the file's warnings are full, what only warns is plain too.
    if (!rules.tokens.mute_warnings && warnings_are_dropped()) {
        rules.tokens.mute_warnings = rules.tokens.hashes = rules.tokens.ups = rules.tokens.downs =
            true;
        rules.commands.blank_warns = false;
    }
    if (rules.tokens.mute_warnings) rules.math.warning_line = 0;
    rules.math.in_math = math_level != 0;
    // "$" is taken in text and in "$" math, where it only switches between them.
    rules.math.dollars =
        (math_level == 0 || math_level == 1) && math_level2 == 0 ? math_dollars : no_dollars;
    FSAs_plain_run_rules(rules);
    stack_rules(rules.stack);
    permit_plain_run(&rules, take_plain_run);
}

}  // namespace

namespace verdicts {

std::array<Entry, 1024> cache{};
std::array<std::uint8_t, 256> symbols{};
unsigned generation = 0;

void forget() {
    cache.fill({});
    symbols.fill(0);
    generation = info_generation();
}

}  // namespace verdicts

Plain_Word records_verdict(const char* name, std::size_t length, bool& blank_ok) {
    const unsigned keys = info_keys_buffered(name, length);
    blank_ok = (keys & key_bit(blankOK)) != 0;
    if ((keys & (key_bit(mathpar) | key_bit(cmdpar))) != 0) return word_not_plain;
    const bool protect = is_protect(name, length);
    if ((keys & key_bit(skippar)) != 0) {
        // One skipped parameter, the commonest record: read by the run, but
        // for \protect, whose follower behind the group the protect check watches.
        const char* value = value_in_info_buffered(skippar, name, length);
        return value != nullptr && value[0] == '1' && !protect ? word_skips_group : word_not_plain;
    }
    return protect ? word_ends_run : word_plain;
}

void init_process_token() {
    run_rules.commands = {.words = word_is_plain,
                          .records_told = true,
                          .blank_warns = !allow_blank_after_command,
                          .environment_test = environment_is_plain};
    // What the options say, until the file's warnings are full.
    run_rules.tokens = {.ups = allow_up_outside_math,
                        .downs = allow_down_outside_math,
                        .brackets = true,
                        .hashes = allow_strange_hash,
                        .mute_warnings = false};
    run_rules.stack.braces = true;
    run_rules.letters.follows_letters = true;
    run_rules.math.newlines = math_newline_limit();
    init_stack();
    init_FSAs();
    math_level = 0;
    math_level2 = 0;
}

void process_token() {
    // Asked once: the command-blank automaton and parameter handling both need it.
    const bool parameters = token.text[0] == '\\' && has_parameter_record(token.text);
    run_FSAs(math_level, parameters);
    switch (token.type) {
        case Other:
        case OpenBracket:
        case CloseBracket:
        case Letter:
        case Macro:
        case Space:
            break;
        case OpenBrace:
        case CloseBrace:
            token_to_stack();
            break;
        case Dollar:
            token_to_stack();
            dollar();
            break;
        case OpenShortMath:
            token_to_stack();
            raise_math_level(2);
            break;
        case CloseShortMath:
            token_to_stack();
            close_math(2);
            break;
        case OpenLongMath:
            token_to_stack();
            raise_math_level(3);
            break;
        case CloseLongMath:
            token_to_stack();
            close_math(3);
            break;
        case BeginEnv: {
            const Info_Values values = info_values(token.text);
            if (values[skipenv] != nullptr) {
                skip_environment();
                permit_run_after();
                return;
            }
            token_to_stack();
            if (values[mathenv] != nullptr) raise_math_level(4);
            break;
        }
        case EndEnv:
            end_environment();
            break;
        case Up:
            if (math_level == 0 && !allow_up_outside_math)
                report(Warning, "'%s' outside math mode", &token);
            break;
        case Down:
            if (math_level == 0 && !allow_down_outside_math)
                report(Warning, "'%s' outside math mode", &token);
            break;
        case Hash:
            if (!allow_strange_hash) report(Warning, "probably incorrect use of #", &token);
            break;
        case Newline:
            check_newline();
            break;
        case ErrBegEnd:
        case ErrBackslash:
        case ErrVerbSpace:
        case ErrVerbNL:
            report(Error, errortoken2format(token.type), &token);
            break;
        default:
            _failed_assertion("processtoken", 240, "unknown token type");
    }
    if (parameters) process_special_parameters();
    permit_run_after();
}

}  // namespace zorvet
