// The scanner: longest match over the byte classes of lex_tables.hpp, in two
// start conditions (normal and verbatim), with quick paths for the commonest
// tokens. Owns the start condition and the "\verb" delimiter; the bytes are
// lex_buffer's.
#include "src/lex.hpp"

#include <cstring>

#include "src/lex_buffer.hpp"
#include "src/lex_scan.hpp"
#include "src/lex_tables.hpp"

namespace zorvet {

std::FILE* yyin = nullptr;
const char* yytext = "";
std::size_t yyleng = 0;

namespace lex {

unsigned long long skipped_bytes = 0;

namespace {

bool verbatim = false;  // the start condition
unsigned char verb_delimiter = 0;

// The verbatim condition: consumes the "\verb" argument up to its delimiter
// (back to the normal condition, true) or up to a line feed (ErrVerbNL,
// false). At the end of the input it returns true with the condition normal.
bool skip_verbatim(bool& at_end) {
    at_end = false;
    for (;;) {
        if (pos == hi && !refill_between_tokens()) {
            at_end = true;
            return true;
        }
        const unsigned char* p = buf + pos;
        const unsigned char* end = buf + hi;
        while (p < end && *p != '\n' && *p != verb_delimiter) ++p;
        skipped_bytes += static_cast<unsigned long long>(p - (buf + pos));
        pos = static_cast<std::size_t>(p - buf);
        if (p == end) continue;
        ++pos;
        verbatim = false;
        if (*p == '\n') return false;  // the line feed is a token
        ++skipped_bytes;
        return true;
    }
}

}  // namespace

// The length of the "\begin{" or "\end{" at p, with the type of token it
// begins, where a byte follows it within the data; else 0.
std::size_t environment_prefix(const unsigned char* p, const unsigned char* end, int& type) {
    if (end - p > 7 && std::memcmp(p, R"(\begin{)", 7) == 0) {
        type = BeginEnv;
        return 7;
    }
    if (end - p > 5 && std::memcmp(p, R"(\end{)", 5) == 0) {
        type = EndEnv;
        return 5;
    }
    return 0;
}

// The end of the comment at p (its "%"): behind its line feed and the blanks
// and tabs that begin the next line, when the byte behind them is buffered;
// else null.
const unsigned char* comment_end(const unsigned char* p) {
    const unsigned char* const end = buf + hi;
    if (no_line_feed_left) return nullptr;
    const void* nl = std::memchr(p + 1, '\n', static_cast<std::size_t>(end - p - 1));
    if (nl == nullptr) return nullptr;
    const unsigned char* q = static_cast<const unsigned char*>(nl) + 1;
    while (*q == ' ' || *q == '\t') ++q;  // the NUL behind the data stops it
    return q == end ? nullptr : q;
}

}  // namespace lex

using namespace lex;

int yywrap() {
    return 1;
}

namespace {

// Forgets everything buffered and returns to the normal condition.
void forget_scanner() {
    forget_input();
    verbatim = false;
}

}  // namespace

void reset_lex() {
    forget_scanner();
    yytext = "";
    yyleng = 0;
}

namespace {

// The end of the "\begin{name}" or "\end{name}" token at p, written without
// blanks, when it lies whole in the buffer and is short, with its type; else null.
const unsigned char* environment_end(const unsigned char* p, int& type) {
    const unsigned char* const end = buf + hi;
    const std::size_t prefix = environment_prefix(p, end, type);
    if (prefix == 0) return nullptr;
    const unsigned char* q = p + prefix;
    const unsigned char* const limit = end - p > 255 ? p + 255 : end;
    while (q < limit && env_name_bytes[*q]) ++q;
    if (q == p + prefix || q == limit || *q != '}') return nullptr;
    return q + 1;
}

// The tokens that take no match loop, when they lie whole in the buffer
// (pos < hi, normal condition), one function a kind; each gives the token's
// type, or 0 for the general path.

// Ends a quick token of `length` bytes at pos, its kept text already in
// text_buf.
[[gnu::always_inline]] inline int deliver(std::size_t length, int type) {
    pos += length;
    lo = pos;
    yytext = text_buf;
    yyleng = length;
    return type;
}

// Most tokens are one byte that no rule can extend.
[[gnu::always_inline]] inline int one_byte_token() {
    const unsigned char c = buf[pos];
    const auto first = static_cast<std::size_t>(tables.next[START][byte_class[c]]);
    if (!tables.terminal[first] || tables.action[first] <= 0) return 0;
    text_buf[0] = static_cast<char>(c);
    text_buf[1] = '\0';
    return deliver(1, tables.action[first]);
}

// No "%" behind one whose line met the end of the input begins a comment;
// scanning to the end again for each would be quadratic.
int percent_without_line_feed() {
    if (!no_line_feed_left || buf[pos] != '%') return 0;
    text_buf[0] = '%';
    text_buf[1] = '\0';
    return deliver(1, Other);
}

// A control word, the commonest token of more than one byte: a backslash,
// letters and perhaps a "*", when the byte behind the letters is known.
// Words that begin with v, and \begin and \end, have rules of their own and
// take the general path.
int control_word() {
    if (buf[pos] != '\\' || !word_bytes[buf[pos + 1]] || buf[pos + 1] == 'v') return 0;
    const unsigned char* const word = buf + pos + 1;
    const unsigned char* p = skip_word_bytes(word);
    const auto n = static_cast<std::size_t>(p - word);
    const bool special = is_environment_word(word, n);
    if (special || p == buf + hi) return 0;
    if (*p == '*') ++p;
    const std::size_t length = static_cast<std::size_t>(p - (buf + pos));
    const std::size_t kept = length < lex_kept_bytes ? length : lex_kept_bytes;
    // Most words are short: 16 bytes at once (readable, see read_slack).
    if (kept < 16)
        std::memcpy(text_buf, buf + pos, 16);
    else
        std::memcpy(text_buf, buf + pos, kept);
    text_buf[kept] = '\0';
    return deliver(length, Macro);
}

// "\begin{name}" or "\end{name}" written without blanks, when it lies whole
// in the buffer and is short.
int environment_token() {
    int type = 0;
    const unsigned char* const q = environment_end(buf + pos, type);
    if (q == nullptr) return 0;
    const auto length = static_cast<std::size_t>(q - (buf + pos));
    std::memcpy(text_buf, buf + pos, length);
    text_buf[length] = '\0';
    return deliver(length, type);
}

// A token of two bytes that no rule can extend (a control symbol such as
// "\\" or "\,", an accent command, "\(", "#1"), told by two steps of the
// table when both bytes are buffered.
int two_byte_token() {
    if (pos + 1 >= hi) return 0;
    const auto first = static_cast<std::size_t>(tables.next[START][byte_class[buf[pos]]]);
    const auto second = static_cast<std::size_t>(tables.next[first][byte_class[buf[pos + 1]]]);
    if (second == DEAD || !tables.terminal[second] || tables.action[second] <= 0) return 0;
    text_buf[0] = static_cast<char>(buf[pos]);
    text_buf[1] = static_cast<char>(buf[pos + 1]);
    text_buf[2] = '\0';
    return deliver(2, tables.action[second]);
}

// A comment: "%" up to its line feed, then the blanks and tabs that begin
// the next line, when the byte behind them is buffered.
int comment() {
    if (buf[pos] != '%') return 0;
    const unsigned char* const p = comment_end(buf + pos);
    if (p == nullptr) return 0;
    const auto length = static_cast<std::size_t>(p - (buf + pos));
    const std::size_t kept = length < lex_kept_bytes ? length : lex_kept_bytes;
    std::memcpy(text_buf, buf + pos, kept);
    text_buf[kept] = '\0';
    return deliver(length, Comment);
}

// The longer quick tokens, kept out of line so that the one-byte path,
// inlined where the scanner is entered, saves no registers.
[[gnu::noinline]] int longer_quick_token() {
    if (const int type = control_word(); type != 0) return type;
    if (const int type = environment_token(); type != 0) return type;
    if (const int type = comment(); type != 0) return type;
    if (const int type = two_byte_token(); type != 0) return type;
    return percent_without_line_feed();
}

int quick_token() {
    if (const int type = one_byte_token(); type != 0) return type;
    return longer_quick_token();
}

// The line feed that ends a "\verb" argument before its delimiter.
int verb_broken_by_line_end() {
    text_buf[0] = '\n';
    text_buf[1] = '\0';
    yytext = text_buf;
    yyleng = 1;
    lo = pos;
    return ErrVerbNL;
}

// One longest match from lo. Lengths are logical: `base` bytes of the token
// lie before lo, already dropped.
struct Match : Held_Token {
    int state = START;
    int action = A_NONE;  // of the longest match so far
};

// Walks the table from lo as far as any rule could still match.
void longest_match(Match& m) {
    for (;;) {
        if (pos == hi) {
            if (stream_ended) return;
            if (cap - hi < read_block) compact();
            if (hi == cap) make_room_in_token(m);
            if (!read_more()) return;
        }
        const int next = tables.next[static_cast<std::size_t>(m.state)][byte_class[buf[pos]]];
        if (next == DEAD) return;
        m.state = next;
        ++pos;
        // Long self-loops, taken at once: a comment's body up to its line
        // feed, the letters of a control word, an environment name (each
        // step of the last two accepting).
        if (m.state == S_PCT_BODY) {
            const void* nl = std::memchr(buf + pos, '\n', hi - pos);
            pos = nl != nullptr
                      ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - buf)
                      : hi;
            continue;
        }
        if (m.state == S_WORD)
            while (word_bytes[buf[pos]]) ++pos;  // the NUL behind the data stops it
        if (m.state == S_B_NAME || m.state == S_E_NAME)
            while (pos < hi && env_name_bytes[buf[pos]]) ++pos;
        if (tables.action[static_cast<std::size_t>(m.state)] != A_NONE) {
            m.action = tables.action[static_cast<std::size_t>(m.state)];
            m.acc_len = m.base + (pos - lo);
            if (tables.terminal[static_cast<std::size_t>(m.state)]) return;
        }
    }
}

// The general case: the start conditions, refills, and the longest match.
[[gnu::noinline]] int scan_token() {
    if (cap == 0) grow_buffer();
    for (;;) {
        if (verbatim) {
            bool at_end = false;
            if (!skip_verbatim(at_end)) return verb_broken_by_line_end();
            if (at_end) break;
        }
        if (pos == hi && !refill_between_tokens()) break;

        if (const int type = quick_token(); type != 0) return type;

        lo = pos;
        Match m;
        longest_match(m);
        if (pos == hi && stream_ended && (m.state == S_PCT || m.state == S_PCT_BODY))
            no_line_feed_left = true;
        if (m.action == A_NONE) break;  // nothing left (a match always starts at a byte)
        back_up(m);
        const std::size_t kept = m.acc_len < lex_kept_bytes ? m.acc_len : lex_kept_bytes;
        if (!m.long_token) std::memcpy(text_buf, buf + lo, kept);
        text_buf[kept] = '\0';
        lo = pos;
        if (m.action == A_SKIP || m.action == A_VERB) skipped_bytes += m.acc_len;
        if (m.action == A_SKIP) continue;
        if (m.action == A_VERB) {
            verb_delimiter = static_cast<unsigned char>(text_buf[kept - 1]);
            verbatim = true;
            continue;
        }
        yytext = text_buf;
        yyleng = m.acc_len;
        return m.action;
    }
    // End of the input: the next call reads whatever yyin then names.
    forget_scanner();
    yytext = "";
    yyleng = 0;
    return 0;
}

}  // namespace

int yylex() {
    if (!verbatim && pos < hi)
        if (const int type = quick_token(); type != 0) return type;
    return scan_token();
}

}  // namespace zorvet
