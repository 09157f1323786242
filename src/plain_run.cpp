// The plain run: takes a stretch of the scanner's buffer whose tokens move
// the checks only in ways a few counts tell, asking each unit for its own
// rule (the dispatch for the verdict on commands and the math level, pair
// matching, the UTF-8 automaton's step, parameter handling's skipped group).
// A short loop over a run state, with one handler a kind of stop byte. No
// state of its own beyond a call.
#include "src/plain_run.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "src/FSA_protect.hpp"
#include "src/FSA_unprot_UTF8.hpp"
#include "src/balance.hpp"
#include "src/gettoken.hpp"
#include "src/lex.hpp"
#include "src/lex_buffer.hpp"
#include "src/lex_scan.hpp"
#include "src/lex_tables.hpp"
#include "src/processtoken.hpp"
#include "src/skiptokens.hpp"
#include "src/utf8.hpp"

namespace zorvet {

namespace {

using namespace lex;

// The longest command a run takes; longer ones take the general path.
constexpr std::size_t max_plain_word = 64;

// What the byte behind a control word tells a run that meets the word: a
// blank (which may warn), another token, or a byte that the general path
// looks at (a "*" or backslash, which may extend or follow it in ways of
// their own; a carriage return, vertical tab, form feed or "%", which yield
// no token there; a NUL, which may end the data).
enum : std::uint8_t { follows_other_path, follows_blank, follows_token };
constexpr std::array<std::uint8_t, 256> word_follower = [] {
    std::array<std::uint8_t, 256> t{};
    for (auto& f : t) f = follows_token;
    for (const char c : {'*', '\\', '\r', '\v', '\f', '%', '\0'})
        t[static_cast<unsigned char>(c)] = follows_other_path;
    for (const char c : {' ', '\t', '\n'}) t[static_cast<unsigned char>(c)] = follows_blank;
    return t;
}();

// The bytes of an environment's name that no check looks at one by one.
constexpr std::array<bool, 256> unchecked_name_bytes = [] {
    std::array<bool, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = env_name_bytes[b] && !is_checked_byte(static_cast<unsigned char>(b));
    return t;
}();
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b)
        if (word_bytes[b] && !unchecked_name_bytes[b]) return false;
    return true;
}());

// The cached verdict on the command of `length` bytes at p (a word or an
// accent) where the cache may tell it: a short one behind which a token of
// its own comes, as `follower` says; else null.
[[gnu::always_inline]] inline const verdicts::Entry* cached_command(const unsigned char* p,
                                                                    std::size_t length,
                                                                    std::uint8_t follower) {
    if (length > verdicts::max_cached || follower == follows_other_path) return nullptr;
    return cached_verdict(p, length);
}

// Is the control word whose letters begin at p short, and no \begin or \end
// (whose tokens take the environment's name too)?
bool short_word(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = skip_word_bytes(p);
    const auto n = static_cast<std::size_t>(q - p);
    if (q >= end || n > max_plain_word) return false;
    return !is_environment_word(p, n);
}

// Where nothing minds it, the "\begin{name}" or "\end{name}" token at p,
// written without blanks, when it lies whole in the buffer and is short,
// unless it ends the document (behind which nothing is checked) or is the
// stop text, or a byte of its name is checked: its end and type, or null.
// Out of line: rare in runs.
[[gnu::noinline]] const unsigned char* silent_environment_end(const unsigned char* p,
                                                              const unsigned char* end,
                                                              std::string_view stop_text,
                                                              int& type) {
    int t = 0;
    const std::size_t prefix = environment_prefix(p, end, t);
    if (prefix == 0) return nullptr;
    // A name byte that is checked ends the name early, where no "}" can follow.
    const unsigned char* const limit = end - p > 255 ? p + 255 : end;
    const unsigned char* q = skip_word_bytes(p + prefix);  // letters first, many at a time
    while (q < limit && unchecked_name_bytes[*q]) ++q;
    if (q == p + prefix || q >= limit || *q != '}') return nullptr;
    ++q;
    const std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    if ((t == EndEnv && text == R"(\end{document})") || text == stop_text) return nullptr;
    type = t;
    return q;
}

// The verdict on a control word or accent command of `length` bytes at p,
// with a blank behind it or not, as the rules tell it.
Plain_Word rules_verdict(const unsigned char* p, std::size_t length, bool blank,
                         const Plain_Run_Rules& rules) {
    const char* const name = reinterpret_cast<const char*>(p);
    if (rules.skipped.every_word_plain) return word_plain;
    if (rules.commands.records_told && length <= verdicts::max_cached)
        return command_verdict(name, length, blank, rules.commands.blank_warns);
    return rules.commands.words(name, length, blank);
}

// The command at p (its backslash) that a run with these rules may take: a
// control symbol of two bytes (an Other token) that the verdict lets pass,
// or a command token (an accent command, or a control word of letters and
// perhaps a "*") that the verdict allows, where the token behind it is told
// by its first byte (buffered; no carriage return, "%" or "\verb", which
// yield no token there) and is no blank, or is a blank that the verdict
// allows. Such a command leaves the command-blank automaton as it finds the
// next token whether or not the run takes that token too, or the run ends
// with it where the verdict says so. \verb and its kin, and \begin and
// \end, have rules of their own. Gives the byte behind it and its type, or null.
[[gnu::always_inline]] inline const unsigned char* plain_command(const unsigned char* p,
                                                                 const unsigned char* end,
                                                                 const Plain_Run_Rules& rules,
                                                                 bool in_math, int& type,
                                                                 Plain_Word& verdict) {
    const unsigned char* const word = p + 1;
    if (rules.commands.words == nullptr || word >= end) return nullptr;
    const unsigned char* q = nullptr;
    const std::uint8_t symbol = control_symbol[*word];
    if (symbol == symbol_word) {
        q = skip_word_bytes(word);
        const auto n = static_cast<std::size_t>(q - word);
        if (*word == 'v' && v_word_has_rules(word, n)) return nullptr;
        if (is_environment_word(word, n)) {
            // Where nothing minds them, a whole environment token.
            if (!rules.skipped.silent && rules.commands.environment_test == nullptr) return nullptr;
            verdict = word_plain;
            return silent_environment_end(p, end, rules.skipped.stop_text, type);
        }
        if (*q == '*') ++q;
    } else if (symbol == symbol_token) {
        // A control symbol with a parameter record is read as a control word
        // with one is: its one skipped group goes with it, else the dispatch
        // takes it.
        if (rules.commands.records_told && !rules.skipped.every_word_plain && !symbol_is_plain(p)) {
            verdict = command_verdict(reinterpret_cast<const char*>(p), 2, false,
                                      rules.commands.blank_warns);
            if (verdict != word_skips_group) return nullptr;
        }
        type = Other;
        return word + 1;
    } else if (symbol == symbol_accent) {
        q = word + 1;
    } else {
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(q - p);
    if (q >= end || length > max_plain_word) return nullptr;
    const unsigned char c = *q;
    if (c == '\r' || c == '\v' || c == '\f' || c == '%') return nullptr;
    // A "\verb" behind it yields no token until its argument ends, and an
    // overly long token is discarded: behind those comes another token.
    // Only a control word (or an environment's begin or end) can be long.
    if (c == '\\' && (q + 1 >= end || q[1] == 'v' || (word_bytes[q[1]] && !short_word(q + 1, end))))
        return nullptr;
    // In math no blank behind a command warns.
    const bool blank = !in_math && (c == ' ' || c == '\t' || c == '\n');
    verdict = rules_verdict(p, length, blank, rules);
    if (verdict == word_not_plain) return nullptr;
    type = Macro;
    return q;
}

// Would a run with these rules take the command at p as a command token?
// Out of line, so that the run's own call of plain_command stays inlined.
[[gnu::noinline]] bool takes_command_token(const unsigned char* p, const unsigned char* end,
                                           const Plain_Run_Rules& rules, bool in_math) {
    if (rules.commands.words != nullptr && rules.commands.records_told &&
        !rules.skipped.every_word_plain && control_symbol[p[1]] == symbol_word) {
        // A word that the cache tells, as plain_command would.
        const unsigned char* const w = skip_word_bytes(p + 1);
        const verdicts::Entry* const e =
            cached_command(p, static_cast<std::size_t>(w - p), word_follower[*w]);
        if (e != nullptr && e->told != word_not_plain) return true;
    }
    int type = 0;
    Plain_Word verdict = word_plain;
    return plain_command(p, end, rules, in_math, type, verdict) != nullptr && protects(type);
}

// Where nothing minds the tokens, the command token at p (its backslash)
// that the fast test left: its end and type, or null.
[[gnu::noinline]] const unsigned char* silent_command(const unsigned char* p,
                                                      const unsigned char* end,
                                                      const Plain_Run_Rules& rules, int& type) {
    int action = A_NONE;
    const unsigned char* const q = match_token(p, end, action);
    if (q == nullptr || action <= 0 || q - p > 64 || holds_checked_byte(p, q)) return nullptr;
    const std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    if (text == rules.skipped.stop_text || text == R"(\end{document})") return nullptr;
    type = action;
    return q;
}

// The text of the stack's entry i below the top, as far as the rules tell
// it: "{", "$", "e" (an environment), or 0 (not told).
[[gnu::always_inline]] inline char top_text(const Plain_Run_Rules::Stack& rules, int i) {
    if (i >= rules.brace_tops) return 0;
    if (i < 32 && (rules.dollar_tops >> i & 1) != 0) return '$';
    if (i < max_run_open_braces && rules.env_tops[i] != nullptr) return 'e';
    return '{';
}

// Where a run stands, as its handlers move it.
struct Run_State {
    const unsigned char* start;  // its first byte
    const unsigned char* end;    // behind the buffered data
    const unsigned char* p;      // the stop byte looked at, then behind what is taken
    const unsigned char* from;   // behind the last token taken
    Plain_Scan scan;
    long long merged;  // bytes that are no token of their own: carriage returns, words' rest
    // The last command (or "|see", "#1", a skipped group's "}") and its type.
    const unsigned char* command_start;
    const unsigned char* command_end;  // behind it
    int command_type;
    bool ends_in_command;
    bool take_chars;  // characters of two bytes or more come in it
    bool told_words;  // the dispatch's verdict tells commands, through its cache
    // The UTF-8 automaton, and whether the pair that a warning waits for is
    // the run's.
    Utf8_Count utf8;
    bool pair_in_run;
    // The stack: entries opened in the run and still open, entries closed from the top.
    int open, closed;
    // Math, and the line feeds it takes before the one that warns (-1: no limit).
    bool in_math;
    long long newline_stop;
    // A line feed that neither ends the run nor warns about a pair of
    // characters only adds a line: the plain tokens behind it reset the
    // character count as it would. False where that may not hold.
    bool free_line_feeds;
    // Comments: no automaton sees them, so a run gives back those it ends
    // with (from chain_from, with the counts before them).
    long long comments;
    const unsigned char* comments_to;  // behind the last comment taken
    const unsigned char* chain_from;
    long long chain_merged, chain_newlines, chain_comments;
};

// What a handler tells the loop: the run goes on behind the token it took,
// or goes on with the plain bytes before the next stop byte (it took none),
// or stops at the stop byte, or ends where it stands.
enum Step : std::uint8_t { go_on, pass_on, stop_here, end_here };

// The number of the token at p in the run (its line is run.fetch.newlines).
[[gnu::always_inline]] inline long long number_at(const Run_State& s) {
    return (s.p - s.start) - s.merged + 1;
}

[[gnu::always_inline]] inline bool line_feeds_are_free(const Run_State& s,
                                                       const Plain_Run_Rules& rules) {
    return rules.fetch.newlines && s.newline_stop < 0 && !s.utf8.pair_waiting;
}

// Plain tokens between two others reset the character count: where the
// token behind them does not, its handler does that first.
[[gnu::always_inline]] inline void plain_tokens_reset_chars(Run_State& s) {
    if (s.p != s.from) utf8_step_other(s.utf8);
}

// Takes a token of `length` bytes at p that is the run's last command so far.
[[gnu::always_inline]] inline Step take_whole(Run_State& s, std::size_t length, int type) {
    s.merged += static_cast<long long>(length) - 1;
    s.command_start = s.p;
    s.command_type = type;
    s.command_end = s.p = s.p + length;
    pass_to(s.scan, s.p);
    return go_on;
}

// Takes the stop byte as a token of one byte.
[[gnu::always_inline]] inline Step take_byte(Run_State& s) {
    ++s.p;
    pass_stop(s.scan);
    return go_on;
}

// The commonest commands: a control symbol without a parameter record, or
// a short word (or accent) that the cache tells, behind which comes a token
// of its own. True when taken; else a word with one skipped parameter gives
// its end and verdict.
[[gnu::always_inline]] inline bool take_told_command(Run_State& s, const Plain_Run_Rules& rules,
                                                     const unsigned char*& q, Plain_Word& verdict) {
    const unsigned char* const p = s.p;
    const std::uint8_t symbol = control_symbol[p[1]];
    if (symbol == symbol_token && symbol_is_plain(p)) {
        if (p[1] == '\\')
            utf8_step_forced_break(s.utf8);
        else
            utf8_step_other(s.utf8);
        take_whole(s, 2, Other);
        return true;
    }
    const unsigned char* const w = symbol == symbol_word     ? skip_word_bytes(p + 1)
                                   : symbol == symbol_accent ? p + 2
                                                             : p;
    const auto length = static_cast<std::size_t>(w - p);
    const std::uint8_t follower = word_follower[*w];
    const verdicts::Entry* const e = cached_command(p, length, follower);
    if (e == nullptr) return false;
    const bool blank = follower == follows_blank && !s.in_math;
    if (verdict_behind(e->told, e->blank_ok, blank, rules.commands.blank_warns) == word_plain) {
        utf8_step_other(s.utf8);
        take_whole(s, length, Macro);
        return true;
    }
    if (e->told == word_skips_group && *w == '{') {
        q = w;
        verdict = word_skips_group;
    }
    return false;
}

// How an environment token moves the stack in a run.
enum Environment_Move : std::uint8_t { env_refused, env_opened, env_closed_in_run, env_closed_top };

// The environment token from p to q (of this type) in a run, as the dispatch
// stacks it: a begin token comes, an end token closes the environment on top
// that it ends (pair matching's rule). Refused where the run cannot take it
// (the verdict says no, the stack would overflow, or an end token would be
// stacked).
Environment_Move move_environment(const unsigned char* p, const unsigned char* q, int type,
                                  long long line, long long number, const Plain_Run_Rules& rules,
                                  Plain_Run& run, int open, int closed) {
    const char* const text = reinterpret_cast<const char*>(p);
    const auto length = static_cast<std::size_t>(q - p);
    if (!rules.commands.environment_test(text, length, type)) return env_refused;
    Plain_Run::Stack& stack = run.stack;
    if (type == BeginEnv) {
        if (open == max_run_open_braces || open - closed >= rules.stack.room) return env_refused;
        stack.open_text[open] = 'e';
        stack.open_env[open] = text;
        stack.open_env_length[open] = static_cast<int>(length);
        stack.open_line[open] = line;
        stack.open_number[open] = number;
        return env_opened;
    }
    if (open > 0) {
        if (stack.open_text[open - 1] != 'e') return env_refused;
        const char* const top = stack.open_env[open - 1];
        const auto top_length = static_cast<std::size_t>(stack.open_env_length[open - 1]);
        return closes_environment(top, top_length, text, length) ? env_closed_in_run : env_refused;
    }
    if (top_text(rules.stack, closed) != 'e') return env_refused;
    const char* const top = rules.stack.env_tops[closed];
    return closes_environment(top, std::strlen(top), text, length) ? env_closed_top : env_refused;
}

[[gnu::always_inline]] inline bool take_environment(Run_State& s, const Plain_Run_Rules& rules,
                                                    Plain_Run& run, const unsigned char* q,
                                                    int type) {
    switch (move_environment(s.p, q, type, run.fetch.newlines, number_at(s), rules, run, s.open,
                             s.closed)) {
        case env_opened:
            ++s.open;
            return true;
        case env_closed_in_run:
            --s.open;
            return true;
        case env_closed_top:
            ++s.closed;
            return true;
        default:
            return false;
    }
}

// A command with one skipped parameter: the braced group right behind it
// (at q) goes too, read as parameter handling reads it.
[[gnu::always_inline]] inline Step take_skipped_group(Run_State& s, Plain_Run& run,
                                                      const unsigned char* q) {
    Group_Tokens g;
    const unsigned char* const group_end =
        *q == '{' ? skipped_group_end(q, s.end, s.take_chars, g) : nullptr;
    if (group_end == nullptr) return stop_here;
    // The command's step ("\\" is a forced line break); the group's tokens
    // bypass the automata.
    if (q - s.p == 2 && s.p[1] == '\\')
        utf8_step_forced_break(s.utf8);
    else
        utf8_step_other(s.utf8);
    s.merged += (q - s.p - 1) + (group_end - q) - g.tokens;
    run.fetch.newlines += g.newlines;
    run.fetch.chars += g.chars;
    s.comments += g.comments;
    // Its closing brace is the last token so far.
    s.command_start = group_end - 1;
    s.command_end = s.p = group_end;
    s.command_type = CloseBrace;
    pass_to(s.scan, s.p);
    return go_on;
}

// Notes the command-blank warning of the command from p to q where the
// blank behind it is surely taken too; false where the run ends with it.
[[gnu::always_inline]] inline bool note_blank_warning(Run_State& s, const Plain_Run_Rules& rules,
                                                      Plain_Run& run, const unsigned char* q) {
    const bool line_feed_taken = *q == '\n' && rules.fetch.newlines &&
                                 run.fetch.newlines != s.newline_stop &&
                                 !(utf8_counts(s.utf8) && s.utf8.pair_waiting);
    if (!(*q == ' ' || *q == '\t' || line_feed_taken) || run.warnings.count == max_run_warnings)
        return false;
    Run_Warning& w = run.warnings.list[run.warnings.count++];
    const auto length = static_cast<std::size_t>(q - s.p);
    w.kind = blank_after_command;
    w.from_before_run = false;
    w.token.type = Macro;
    std::memcpy(w.token.text, s.p, length);
    w.token.text[length] = '\0';
    w.token.line = run.fetch.newlines;  // in the run, for now
    w.token.number = number_at(s);      // likewise
    return true;
}

// Takes the command from p to q with its verdict.
[[gnu::always_inline]] inline Step take_command(Run_State& s, const Plain_Run_Rules& rules,
                                                Plain_Run& run, const unsigned char* q, int type,
                                                Plain_Word verdict) {
    if (verdict == word_ends_run && *q == '\\') {
        // The check that watches its follower (\protect's) is content with
        // a command token, which the run takes too.
        if (takes_command_token(q, s.end, rules, s.in_math)) verdict = word_plain;
    }
    if (q - s.p == 2 && s.p[1] == '\\')
        utf8_step_forced_break(s.utf8);
    else
        utf8_step_other(s.utf8);
    if (verdict == word_warns_blank && !note_blank_warning(s, rules, run, q))
        verdict = word_ends_run;
    take_whole(s, static_cast<std::size_t>(q - s.p), type);
    if (verdict != word_ends_run) return go_on;
    s.ends_in_command = true;
    return end_here;
}

// A backslash: the command it begins.
[[gnu::always_inline]] inline Step on_command(Run_State& s, const Plain_Run_Rules& rules,
                                              Plain_Run& run) {
    Plain_Word verdict = word_plain;
    int type = Macro;
    const unsigned char* q = nullptr;
    if (s.told_words && take_told_command(s, rules, q, verdict)) return go_on;
    if (q == nullptr) [[unlikely]] {
        q = plain_command(s.p, s.end, rules, s.in_math, type, verdict);
        if (q == nullptr && rules.skipped.silent) q = silent_command(s.p, s.end, rules, type);
        if (q == nullptr) [[unlikely]]
            return stop_here;
        if ((type == BeginEnv || type == EndEnv) && rules.commands.environment_test != nullptr &&
            !take_environment(s, rules, run, q, type))
            return stop_here;
    }
    if (verdict == word_skips_group) return take_skipped_group(s, run, q);
    return take_command(s, rules, run, q, type, verdict);
}

// A line feed.
[[gnu::always_inline]] inline Step on_line_feed(Run_State& s, const Plain_Run_Rules& rules,
                                                Plain_Run& run) {
    if (s.free_line_feeds) {
        ++run.fetch.newlines;
        pass_stop(s.scan);
        return pass_on;
    }
    if (!rules.fetch.newlines || run.fetch.newlines == s.newline_stop) [[unlikely]]
        return stop_here;
    if (utf8_counts(s.utf8)) {
        if (s.utf8.pair_waiting && !rules.tokens.mute_warnings) {
            // The line end warns about the pair.
            if (run.warnings.count == max_run_warnings) [[unlikely]]
                return stop_here;
            Run_Warning& w = run.warnings.list[run.warnings.count++];
            w.kind = unprotected_utf8;
            w.from_before_run = !s.pair_in_run;
            if (s.pair_in_run) {
                w.token.type = Other;
                w.token.text[0] = static_cast<char>(run.utf8.pair_byte);
                w.token.text[1] = '\0';
                w.token.line = run.utf8.pair_line;  // in the run, for now
                w.token.number = run.utf8.pair_number;
            }
        }
        utf8_step_line_feed(s.utf8);
        s.free_line_feeds = line_feeds_are_free(s, rules);
    }
    ++run.fetch.newlines;
    return take_byte(s);
}

// Whole well-formed characters of two to four bytes, often several in a row.
[[gnu::always_inline]] inline Step on_characters(Run_State& s, Plain_Run& run) {
    plain_tokens_reset_chars(s);
    if (!s.take_chars) [[unlikely]]
        return end_here;
    do {
        const int n = whole_character(s.p);
        if (n == 0) [[unlikely]]
            return end_here;
        if (utf8_step_character(s.utf8)) {
            s.pair_in_run = true;
            s.free_line_feeds = false;
            run.utf8.pair_number = number_at(s);  // in the run, for now
            run.utf8.pair_line = run.fetch.newlines;
            run.utf8.pair_byte = *s.p;
        }
        ++run.fetch.chars;
        s.p += n;
    } while (*s.p >= 0x80);
    pass_to(s.scan, s.p);
    return go_on;
}

// Is the "{" at p a word's, which the suspect-brace check watches?
[[gnu::always_inline]] inline bool after_letter(const Run_State& s, const Plain_Run_Rules& rules) {
    const unsigned char* b = s.p;
    while (b > s.start && b[-1] == '\r') --b;  // a dropped carriage return parts nothing
    // Behind comments, which no automaton sees, whether it is a word's is
    // told by what came before them.
    if (b == s.comments_to && rules.letters.follows_letters) [[unlikely]] {
        b = s.chain_from;
        while (b > s.start && b[-1] == '\r') --b;
    }
    return b == s.start ? rules.letters.after_letter
                        : b > s.command_end && plain_kind[b[-1]] == P_LETTER;
}

// Notes an entry that the run leaves open on the stack ("{" or "$").
[[gnu::always_inline]] inline void open_entry(Run_State& s, Plain_Run& run, char text) {
    run.stack.open_text[s.open] = text;
    run.stack.open_line[s.open] = run.fetch.newlines;  // in the run, for now
    run.stack.open_number[s.open] = number_at(s);
    ++s.open;
}

[[gnu::always_inline]] inline bool stack_is_full(const Run_State& s, const Plain_Run_Rules& rules) {
    return s.open == max_run_open_braces || s.open - s.closed >= rules.stack.room;
}

// The text of the entry on top of the stack as the run sees it.
[[gnu::always_inline]] inline char top_entry(const Run_State& s, const Plain_Run_Rules& rules,
                                             const Plain_Run& run) {
    return s.open > 0 ? run.stack.open_text[s.open - 1] : top_text(rules.stack, s.closed);
}

// Takes off the entry on top of the stack.
[[gnu::always_inline]] inline void close_entry(Run_State& s) {
    if (s.open > 0)
        --s.open;
    else
        ++s.closed;
}

[[gnu::always_inline]] inline Step on_open_brace(Run_State& s, const Plain_Run_Rules& rules,
                                                 Plain_Run& run) {
    plain_tokens_reset_chars(s);
    if (rules.stack.free_braces) return take_byte(s);
    if (!rules.stack.braces) [[unlikely]]
        return end_here;
    if ((after_letter(s, rules) && rules.letters.word_braces) || stack_is_full(s, rules))
        return end_here;
    open_entry(s, run, '{');
    utf8_step_open_brace(s.utf8);
    return take_byte(s);
}

[[gnu::always_inline]] inline Step on_close_brace(Run_State& s, const Plain_Run_Rules& rules,
                                                  const Plain_Run& run) {
    plain_tokens_reset_chars(s);
    if (rules.stack.free_braces) return take_byte(s);
    if (!rules.stack.braces) [[unlikely]]
        return end_here;
    // It closes a "{" on top; behind a "$" it would be stacked.
    if (!closes_pair(top_entry(s, rules, run), '}')) [[unlikely]]
        return end_here;
    close_entry(s);
    utf8_step_close_brace(s.utf8);
    take_byte(s);
    if (rules.stack.last_top_ends && s.open == 0 && s.closed == rules.stack.brace_tops) [[unlikely]]
        return end_here;
    return go_on;
}

// "|" alone, or "|see": an Other token either way.
[[gnu::always_inline]] inline Step on_bar(Run_State& s) {
    if (s.end - s.p < 4) [[unlikely]]
        return stop_here;
    utf8_step_other(s.utf8);
    if (s.p[1] == 's' && s.p[2] == 'e' && s.p[3] == 'e') return take_whole(s, 4, Other);
    return take_byte(s);
}

// "#" alone (a Hash token), or "#" and a digit or another "#" (an Other
// token of two bytes).
[[gnu::always_inline]] inline Step on_hash(Run_State& s, const Plain_Run_Rules& rules) {
    if (s.end - s.p < 2) [[unlikely]]
        return stop_here;
    utf8_step_other(s.utf8);
    if ((s.p[1] >= '0' && s.p[1] <= '9') || s.p[1] == '#') return take_whole(s, 2, Other);
    if (!rules.tokens.hashes) [[unlikely]]
        return stop_here;
    return take_byte(s);
}

// A comment: no automaton sees it, but the lines count its line feed.
[[gnu::always_inline]] inline Step on_comment(Run_State& s, const Plain_Run_Rules& rules,
                                              Plain_Run& run) {
    plain_tokens_reset_chars(s);
    const unsigned char* b = s.p;
    while (b > s.start && b[-1] == '\r') --b;  // a dropped carriage return parts nothing
    const bool chained = b == s.comments_to;
    // Behind a letter a comment would part the letters in a row that the
    // suspect-brace check counts, and behind an "@" the word that may follow it.
    if (!chained && rules.letters.follows_letters && b > s.command_end &&
        (plain_kind[b[-1]] == P_LETTER || b[-1] == '@'))
        return end_here;
    const unsigned char* const q = comment_end(s.p);
    if (q == nullptr) [[unlikely]]
        return end_here;
    if (!chained) {
        s.chain_from = s.p;
        s.chain_merged = s.merged;
        s.chain_newlines = run.fetch.newlines;
        s.chain_comments = s.comments;
    }
    s.merged += q - s.p - 1;
    ++run.fetch.newlines;  // the lines count it; it is no Newline token
    ++s.comments;
    s.comments_to = s.p = q;
    pass_to(s.scan, s.p);
    return go_on;
}

// A "$": as the dispatch takes it (pair matching on the stack, and the math
// level), or as a token that nothing counts, where the rules say so.
[[gnu::always_inline]] inline Step on_dollar(Run_State& s, const Plain_Run_Rules& rules,
                                             Plain_Run& run) {
    if (rules.math.dollars == math_dollars) {
        // A "$" on top of the stack goes, else this one comes.
        if (closes_pair(top_entry(s, rules, run), '$')) {
            close_entry(s);
        } else {
            if (s.open == 0 && s.closed == rules.stack.brace_tops && !rules.stack.no_dollar_below)
                return stop_here;  // the entry on top is not told
            if (stack_is_full(s, rules)) return stop_here;
            open_entry(s, run, '$');
        }
        run.math.level = math_level_after_dollar(run.math.level);
        s.in_math = run.math.level != 0;
        if (s.in_math) {
            run.math.line = run.fetch.newlines;  // in the run, for now
            run.math.number = number_at(s);
            s.newline_stop =
                rules.tokens.mute_warnings ? -1 : run.fetch.newlines + rules.math.newlines;
        } else {
            s.newline_stop = -1;
        }
        s.free_line_feeds = line_feeds_are_free(s, rules);
    } else if (rules.math.dollars != free_dollars) {
        return stop_here;
    }
    utf8_step_other(s.utf8);
    return take_byte(s);
}

// "^", "_" and brackets, where the dispatch's checks let them pass.
[[gnu::always_inline]] inline Step on_script_or_bracket(Run_State& s,
                                                        const Plain_Run_Rules& rules) {
    const std::uint8_t kind = plain_kind[*s.p];
    if (!(kind == P_UP     ? rules.tokens.ups || s.in_math
          : kind == P_DOWN ? rules.tokens.downs || s.in_math
                           : rules.tokens.brackets))
        return stop_here;
    utf8_step_other(s.utf8);
    return take_byte(s);
}

// One handler a kind of stop byte; the commonest stops first: commands and
// line feeds.
[[gnu::always_inline]] inline Step on_stop(Run_State& s, const Plain_Run_Rules& rules,
                                           Plain_Run& run) {
    if (*s.p == '\\') return on_command(s, rules, run);
    if (*s.p == '\n') return on_line_feed(s, rules, run);
    // The kinds fit in four bits: the jump needs no range test.
    switch (plain_kind[*s.p] & plain_kind_bits) {
        case P_OTHER:  // a plain token byte that the scan stops at
            pass_stop(s.scan);
            return pass_on;
        case P_CR:
            plain_tokens_reset_chars(s);
            ++s.merged;
            return take_byte(s);
        case P_HIGH:
            return on_characters(s, run);
        case P_OPEN:
            return on_open_brace(s, rules, run);
        case P_CLOSE:
            return on_close_brace(s, rules, run);
        case P_BAR:
            return on_bar(s);
        case P_HASH:
            return on_hash(s, rules);
        case P_PERCENT:
            return on_comment(s, rules, run);
        case P_DOLLAR:
            return on_dollar(s, rules, run);
        case P_UP:
        case P_DOWN:
        case P_BRACKET:
            return on_script_or_bracket(s, rules);
        default:
            return stop_here;
    }
}

[[gnu::always_inline]] inline Run_State start_run(const Plain_Run_Rules& rules, bool non_ascii,
                                                  long long newlines, Plain_Run& run) {
    const unsigned char* const start = buf + pos;
    Run_State s{};
    s.start = s.p = s.from = start;
    s.end = buf + hi;
    s.scan = plain_scan_at(start);
    s.command_end = start;
    s.take_chars = rules.fetch.non_ascii && non_ascii;
    s.told_words = rules.commands.words != nullptr && rules.commands.records_told &&
                   !rules.skipped.every_word_plain;
    // The UTF-8 automaton: it counts characters in a row outside braces.
    s.utf8 = {rules.utf8.count_chars ? rules.utf8.brace_count : utf8_never_counts, rules.utf8.chars,
              rules.utf8.pair_waiting};
    s.in_math = rules.math.in_math;
    s.newline_stop = newlines;
    s.free_line_feeds = line_feeds_are_free(s, rules);
    run.warnings.count = 0;
    run.fetch.newlines = run.fetch.chars = run.utf8.pair_number = 0;
    run.math.level = s.in_math ? 1 : 0;
    run.math.number = 0;
    return s;
}

// The run ends at p: gives back the comments it ends with, and hands over
// its counts and its last token.
[[gnu::always_inline]] inline void finish_run(Run_State& s, const Plain_Run_Rules& rules,
                                              Plain_Run& run, unsigned char& last, int& last_type) {
    // Carriage returns behind the last comment yield no token either.
    const unsigned char* e = s.p;
    while (e > s.start && e[-1] == '\r') --e;
    if (e == s.comments_to) {
        s.p = s.chain_from;
        s.merged = s.chain_merged;
        run.fetch.newlines = s.chain_newlines;
        s.comments = s.chain_comments;
    }
    run.fetch.count = (s.p - s.start) - s.merged;
    run.fetch.comments = s.comments;
    run.fetch.ends_in_command = s.ends_in_command;
    run.utf8.brace_change =
        rules.utf8.count_chars ? s.utf8.brace_count - rules.utf8.brace_count : 0;
    run.utf8.chars = s.utf8.chars;
    run.utf8.pair_waiting = s.utf8.pair_waiting;
    run.stack.open = s.open;
    run.stack.closed = s.closed;
    // Letter tokens at the end; a dropped carriage return does not part them.
    // Behind an "@" token they make the word that the suspect-brace check
    // lets pass.
    run.letters.trailing = 0;
    const unsigned char* letters = s.p;
    for (; letters > s.command_end; --letters) {
        const std::uint8_t k = plain_kind[letters[-1]];
        if (k == P_LETTER) {
            ++run.letters.trailing;
        } else if (k != P_CR) {
            break;
        }
    }
    run.letters.at_word = letters > s.command_end && letters[-1] == '@';
    yyleng = 0;
    last_type = 0;
    if (run.fetch.count > 0) {
        const unsigned char* l = s.p - 1;
        while (*l == '\r') --l;
        last = *l;
        if (l + 1 == s.command_end) {
            // The last token is a command: its text, as a token's.
            yyleng = static_cast<std::size_t>(s.command_end - s.command_start);
            std::memcpy(text_buf, s.command_start, yyleng);
            text_buf[yyleng] = '\0';
            yytext = text_buf;
            last_type = s.command_type;
        } else {
            // A token of one byte, whose type the table tells.
            last_type = tables.action[tables.next[START][byte_class[last]]];
        }
    }
    pos = lo = static_cast<std::size_t>(s.p - buf);
}

}  // namespace

void read_plain_run(const Plain_Run_Rules& rules, bool non_ascii, long long newlines,
                    Plain_Run& run, unsigned char& last, int& last_type) {
    if (rules.commands.records_told) refresh_command_verdicts();
    Run_State s = start_run(rules, non_ascii, newlines, run);
    // Letters and the other one-byte plain tokens, the bulk of text, are
    // passed by the scan; the NUL behind the data is no plain byte and ends
    // the run.
    for (;;) {
        s.p = next_stop(s.scan);
        const Step step = on_stop(s, rules, run);
        if (step == go_on) {
            s.from = s.p;
        } else if (step != pass_on) {
            if (step == stop_here) plain_tokens_reset_chars(s);
            break;
        }
    }
    finish_run(s, rules, run, last, last_type);
}

bool plain_run_may_begin() {
    // A run of one token costs more than the token alone: two bytes that may
    // be plain (the NUL behind the data is none) make it worth trying.
    if (pos >= hi) return false;
    const std::uint8_t k = plain_kind[buf[pos]];
    if (k == P_BSL) return word_bytes[buf[pos + 1]] && buf[pos + 1] != 'v';
    return k != P_NO && plain_kind[buf[pos + 1]] != P_NO;
}

}  // namespace zorvet
