// The reference scanner: longest match, one byte a step, over the same rule
// list and tables as the checker had them before its fast paths (the
// tables are a copy, so that a change to the checker's cannot change both).
#include "tests/reference/lex_reference.hpp"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/token.hpp"

namespace zorvet::reference {

namespace {

// Byte classes: the bytes that no rule tells apart share a class. Letters
// that spell "begin", "end", "verb" and "see" have classes of their own.
enum Cls : std::uint8_t {
    C_OTHER,  // NUL, control bytes, DEL, '?', bytes from 0x80
    C_LF,
    C_CR,
    C_SP,
    C_TAB,
    C_PCT,  // %
    C_BSL,  // backslash
    C_DOLLAR,
    C_LBRK,  // [
    C_RBRK,  // ]
    C_LBRACE,
    C_RBRACE,
    C_CARET,  // ^, also an accent character
    C_UNDER,  // _
    C_HASH,
    C_DIGIT,
    C_STAR,
    C_AT,
    C_LPAR,
    C_RPAR,
    C_BAR,   // |
    C_ACC,   // the accent characters " ' . = ` ~ (besides ^)
    C_CSYM,  // the control-symbol characters ! & + , - / : ; < > (the others have classes above)
    C_b,
    C_d,
    C_e,
    C_g,
    C_i,
    C_n,
    C_r,
    C_s,
    C_v,
    C_LET,  // the other letters
    N_CLASSES
};

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> c{};
    for (std::size_t b = 'A'; b <= 'Z'; ++b) c[b] = C_LET;
    for (std::size_t b = 'a'; b <= 'z'; ++b) c[b] = C_LET;
    for (std::size_t b = '0'; b <= '9'; ++b) c[b] = C_DIGIT;
    c['b'] = C_b, c['d'] = C_d, c['e'] = C_e, c['g'] = C_g, c['i'] = C_i;
    c['n'] = C_n, c['r'] = C_r, c['s'] = C_s, c['v'] = C_v;
    c['\n'] = C_LF, c['\r'] = C_CR, c[' '] = C_SP, c['\t'] = C_TAB, c['%'] = C_PCT;
    c['\\'] = C_BSL, c['$'] = C_DOLLAR, c['['] = C_LBRK, c[']'] = C_RBRK;
    c['{'] = C_LBRACE, c['}'] = C_RBRACE, c['^'] = C_CARET, c['_'] = C_UNDER;
    c['#'] = C_HASH, c['*'] = C_STAR, c['@'] = C_AT, c['('] = C_LPAR, c[')'] = C_RPAR;
    c['|'] = C_BAR;
    for (char b : {'"', '\'', '.', '=', '`', '~'}) c[static_cast<unsigned char>(b)] = C_ACC;
    for (char b : {'!', '&', '+', ',', '-', '/', ':', ';', '<', '>'})
        c[static_cast<unsigned char>(b)] = C_CSYM;
    return c;
}
constexpr std::array<std::uint8_t, 256> byte_class = make_classes();

// States of the normal condition. DEAD ends a match.
enum State : std::uint8_t {
    DEAD,
    START,
    // single-byte tokens
    S_DOLLAR,
    S_LBRK,
    S_RBRK,
    S_LBRACE,
    S_RBRACE,
    S_UP,
    S_DOWN,
    S_LETTER,
    S_NEWLINE,
    S_SPACE,
    S_OTHER,   // any other single byte
    S_CR,      // carriage return: dropped
    S_OTHER2,  // multi-byte Other: #1, ##, \%, \ and a control symbol, |see
    S_HASH,
    S_BAR,
    S_BAR_S,
    S_BAR_SE,
    S_PCT,
    S_PCT_BODY,
    S_COMMENT,
    S_BS,  // a lone backslash so far
    S_OSM,
    S_CSM,
    S_OLM,
    S_CLM,
    S_ACCENT,  // backslash and accent character
    S_BS_AT,
    S_AT_WORD,
    S_WORD,  // a control word
    S_STAR,  // a control word with its "*"
    S_b,
    S_be,
    S_beg,
    S_begi,
    S_begin,
    S_B_WS,
    S_B_OPEN,
    S_B_NAME,
    S_BEGINENV,
    S_e,
    S_en,
    S_end,
    S_E_WS,
    S_E_OPEN,
    S_E_NAME,
    S_ENDENV,
    S_v,
    S_ve,
    S_ver,
    S_verb,
    S_verbstar,
    S_VERBSP,    // \verb or \verb* with a blank, a tab or a line feed
    S_VERBOPEN,  // \verb or \verb* with its delimiter: verbatim condition
    N_STATES
};

// What a match that ends in a state yields.
enum Action : std::int16_t { A_NONE = 0, A_SKIP = -1, A_VERB = -2 };

struct Accept {
    State state;
    int action;  // a token type, A_SKIP or A_VERB
};

// The earliest rule for each accepting state (rule order breaks ties).
constexpr Accept accepting[] = {
    {S_DOLLAR, Dollar},       // "$"
    {S_LBRK, OpenBracket},    // "["
    {S_RBRK, CloseBracket},   // "]"
    {S_LBRACE, OpenBrace},    // "{"
    {S_RBRACE, CloseBrace},   // "}"
    {S_UP, Up},               // "^"
    {S_DOWN, Down},           // "_"
    {S_HASH, Hash},           // "#"
    {S_LETTER, Letter},       // one letter
    {S_OSM, OpenShortMath},   // \(
    {S_CSM, CloseShortMath},  // \)
    {S_OLM, OpenLongMath},    // \[
    {S_CLM, CloseLongMath},   // \]
    {S_BEGINENV, BeginEnv},   // \begin, blanks or tabs, {name}
    {S_ENDENV, EndEnv},       // \end, blanks or tabs, {name}
    {S_B_NAME, ErrBegEnd},    // \begin{name cut off before its }
    {S_E_NAME, ErrBegEnd},
    {S_begin, ErrBegEnd},  // \begin and blanks or tabs: before the control word rule
    {S_B_WS, ErrBegEnd},
    {S_end, ErrBegEnd},
    {S_E_WS, ErrBegEnd},
    {S_ACCENT, Macro},  // accent command
    {S_WORD, Macro},    // control word
    {S_STAR, Macro},
    {S_b, Macro},
    {S_be, Macro},
    {S_beg, Macro},
    {S_begi, Macro},
    {S_e, Macro},
    {S_en, Macro},
    {S_v, Macro},              // \v, but not \ve, \ver, \verb...
    {S_AT_WORD, Macro},        // \@ and letters
    {S_VERBSP, ErrVerbSpace},  // \verb with a blank, tab or line feed
    {S_VERBOPEN, A_VERB},      // \verb with a delimiter
    {S_verbstar, A_VERB},      // \verb* : the "*" may be the delimiter
    {S_OTHER2, Other},         // #1, ##, |see, \%, \ and a control symbol
    {S_BS_AT, Other},          // \@ alone
    {S_NEWLINE, Newline},      // line feed
    {S_CR, A_SKIP},            // carriage return
    {S_SPACE, Space},          // blank
    {S_COMMENT, Comment},      // % ... line feed, blanks and tabs
    {S_BS, ErrBackslash},      // a backslash that begins nothing
    {S_OTHER, Other},          // any other byte
    {S_PCT, Other},            // % that begins no comment
    {S_BAR, Other},
};

// Sets of classes, as bit masks, for the edge list.
using ClassSet = std::uint64_t;
constexpr ClassSet bit(int c) {
    return ClassSet{1} << c;
}
constexpr ClassSet all_classes = bit(N_CLASSES) - 1;
constexpr ClassSet letters = bit(C_b) | bit(C_d) | bit(C_e) | bit(C_g) | bit(C_i) | bit(C_n) |
                             bit(C_r) | bit(C_s) | bit(C_v) | bit(C_LET);
constexpr ClassSet blank_tab = bit(C_SP) | bit(C_TAB);
// Bytes of an environment name: all but line feed, %, backslash, ] and }.
constexpr ClassSet name_bytes =
    all_classes & ~(bit(C_LF) | bit(C_PCT) | bit(C_BSL) | bit(C_RBRK) | bit(C_RBRACE));
// Control-symbol characters after a backslash (without @ and %, which have rules of their own).
constexpr ClassSet control_symbols = bit(C_SP) | bit(C_HASH) | bit(C_DOLLAR) | bit(C_BSL) |
                                     bit(C_UNDER) | bit(C_LBRACE) | bit(C_BAR) | bit(C_RBRACE) |
                                     bit(C_CSYM);

struct Edge {
    State from;
    ClassSet on;
    State to;
};

// Later edges override earlier ones for the same state and class.
constexpr Edge edges[] = {
    // single bytes
    {START, all_classes, S_OTHER},
    {START, bit(C_DOLLAR), S_DOLLAR},
    {START, bit(C_LBRK), S_LBRK},
    {START, bit(C_RBRK), S_RBRK},
    {START, bit(C_LBRACE), S_LBRACE},
    {START, bit(C_RBRACE), S_RBRACE},
    {START, bit(C_CARET), S_UP},
    {START, bit(C_UNDER), S_DOWN},
    {START, letters, S_LETTER},
    {START, bit(C_LF), S_NEWLINE},
    {START, bit(C_CR), S_CR},
    {START, bit(C_SP), S_SPACE},
    // # and #1, ##
    {START, bit(C_HASH), S_HASH},
    {S_HASH, bit(C_DIGIT) | bit(C_HASH), S_OTHER2},
    // |see
    {START, bit(C_BAR), S_BAR},
    {S_BAR, bit(C_s), S_BAR_S},
    {S_BAR_S, bit(C_e), S_BAR_SE},
    {S_BAR_SE, bit(C_e), S_OTHER2},
    // comments: % up to the line feed, then the next line's blanks and tabs
    {START, bit(C_PCT), S_PCT},
    {S_PCT, all_classes & ~bit(C_LF), S_PCT_BODY},
    {S_PCT_BODY, all_classes & ~bit(C_LF), S_PCT_BODY},
    {S_PCT, bit(C_LF), S_COMMENT},
    {S_PCT_BODY, bit(C_LF), S_COMMENT},
    {S_COMMENT, blank_tab, S_COMMENT},
    // backslash
    {START, bit(C_BSL), S_BS},
    {S_BS, bit(C_LPAR), S_OSM},
    {S_BS, bit(C_RPAR), S_CSM},
    {S_BS, bit(C_LBRK), S_OLM},
    {S_BS, bit(C_RBRK), S_CLM},
    {S_BS, bit(C_ACC) | bit(C_CARET), S_ACCENT},
    {S_BS, bit(C_PCT) | control_symbols, S_OTHER2},
    {S_BS, bit(C_AT), S_BS_AT},
    {S_BS_AT, letters, S_AT_WORD},
    {S_AT_WORD, letters, S_AT_WORD},
    {S_AT_WORD, bit(C_STAR), S_STAR},
    // control words
    {S_BS, letters, S_WORD},
    {S_WORD, letters, S_WORD},
    {S_WORD, bit(C_STAR), S_STAR},
    // \begin
    {S_BS, bit(C_b), S_b},
    {S_b, letters, S_WORD},
    {S_b, bit(C_STAR), S_STAR},
    {S_b, bit(C_e), S_be},
    {S_be, letters, S_WORD},
    {S_be, bit(C_STAR), S_STAR},
    {S_be, bit(C_g), S_beg},
    {S_beg, letters, S_WORD},
    {S_beg, bit(C_STAR), S_STAR},
    {S_beg, bit(C_i), S_begi},
    {S_begi, letters, S_WORD},
    {S_begi, bit(C_STAR), S_STAR},
    {S_begi, bit(C_n), S_begin},
    {S_begin, letters, S_WORD},
    {S_begin, bit(C_STAR), S_STAR},
    {S_begin, blank_tab, S_B_WS},
    {S_B_WS, blank_tab, S_B_WS},
    {S_begin, bit(C_LBRACE), S_B_OPEN},
    {S_B_WS, bit(C_LBRACE), S_B_OPEN},
    {S_B_OPEN, name_bytes, S_B_NAME},
    {S_B_NAME, name_bytes, S_B_NAME},
    {S_B_NAME, bit(C_RBRACE), S_BEGINENV},
    // \end
    {S_BS, bit(C_e), S_e},
    {S_e, letters, S_WORD},
    {S_e, bit(C_STAR), S_STAR},
    {S_e, bit(C_n), S_en},
    {S_en, letters, S_WORD},
    {S_en, bit(C_STAR), S_STAR},
    {S_en, bit(C_d), S_end},
    {S_end, letters, S_WORD},
    {S_end, bit(C_STAR), S_STAR},
    {S_end, blank_tab, S_E_WS},
    {S_E_WS, blank_tab, S_E_WS},
    {S_end, bit(C_LBRACE), S_E_OPEN},
    {S_E_WS, bit(C_LBRACE), S_E_OPEN},
    {S_E_OPEN, name_bytes, S_E_NAME},
    {S_E_NAME, name_bytes, S_E_NAME},
    {S_E_NAME, bit(C_RBRACE), S_ENDENV},
    // \v takes no "*"; \ve and \ver are no control words; nothing that
    // begins with \verb is one: it is the \verb handling
    {S_BS, bit(C_v), S_v},
    {S_v, letters, S_WORD},
    {S_v, bit(C_e), S_ve},
    {S_ve, letters, S_WORD},
    {S_ve, bit(C_r), S_ver},
    {S_ver, letters, S_WORD},
    {S_ver, bit(C_b), S_verb},
    {S_verb, all_classes, S_VERBOPEN},
    {S_verb, blank_tab | bit(C_LF), S_VERBSP},
    {S_verb, bit(C_STAR), S_verbstar},
    {S_verbstar, all_classes, S_VERBOPEN},
    {S_verbstar, blank_tab | bit(C_LF), S_VERBSP},
};

struct Tables {
    std::array<std::array<std::uint8_t, N_CLASSES>, N_STATES> next{};
    std::array<std::int16_t, N_STATES> action{};
    std::array<bool, N_STATES> terminal{};  // no edge leaves the state
};

constexpr Tables make_tables() {
    Tables t{};
    for (const Edge& e : edges)
        for (int c = 0; c < N_CLASSES; ++c)
            if (e.on & bit(c)) t.next[e.from][static_cast<std::size_t>(c)] = e.to;
    for (const Accept& a : accepting) t.action[a.state] = static_cast<std::int16_t>(a.action);
    for (int s = 0; s < N_STATES; ++s) {
        bool any = false;
        for (int c = 0; c < N_CLASSES; ++c)
            any = any || t.next[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] != DEAD;
        t.terminal[static_cast<std::size_t>(s)] = !any;
    }
    return t;
}
constexpr Tables tables = make_tables();

// Every byte begins a match in the normal condition.
constexpr bool start_always_accepts() {
    for (int c = 0; c < N_CLASSES; ++c)
        if (tables.action[tables.next[START][static_cast<std::size_t>(c)]] == A_NONE) return false;
    return true;
}
static_assert(start_always_accepts());

constexpr std::size_t kept_bytes = 257;
constexpr std::size_t read_block = 8192;

// buf[lo, hi) holds the bytes from the start of the current match on.
unsigned char* buf = nullptr;
std::size_t cap = 0, lo = 0, pos = 0, hi = 0;
std::FILE* in = nullptr;
bool stream_ended = false;
int interactive = -1;
bool verbatim = false;
unsigned char verb_delimiter = 0;
bool no_line_feed_left = false;  // a "%" line met the end of the input
char text_buf[kept_bytes + 1];
std::size_t text_length = 0;

// Reads more bytes behind hi, growing the buffer when the match fills it.
bool read_more() {
    if (stream_ended || in == nullptr) return false;
    if (lo > 0) {
        std::memmove(buf, buf + lo, hi - lo);
        hi -= lo, pos -= lo, lo = 0;
    }
    if (cap - hi < read_block) {
        cap = cap == 0 ? 1 << 16 : cap * 2;
        void* p = std::realloc(buf, cap);
        if (p == nullptr) std::abort();
        buf = static_cast<unsigned char*>(p);
    }
    if (interactive < 0) interactive = isatty(fileno(in)) ? 1 : 0;
    std::size_t n = 0;
    if (interactive) {
        int c;
        while (n < read_block && (c = std::getc(in)) != EOF) {
            buf[hi + n++] = static_cast<unsigned char>(c);
            if (c == '\n') break;
        }
    } else {
        n = std::fread(buf + hi, 1, read_block, in);
    }
    if (n == 0) {
        stream_ended = true;
        return false;
    }
    hi += n;
    return true;
}

void set_text(std::size_t n) {
    const std::size_t kept = n < kept_bytes ? n : kept_bytes;
    std::memcpy(text_buf, buf + lo, kept);
    text_buf[kept] = '\0';
    text_length = n;
}

}  // namespace

void start(std::FILE* stream) {
    in = stream;
    lo = pos = hi = 0;
    stream_ended = false;
    interactive = -1;
    verbatim = false;
    no_line_feed_left = false;
    text_buf[0] = '\0';
    text_length = 0;
}

const char* text() {
    return text_buf;
}
std::size_t length() {
    return text_length;
}

int next_token() {
    for (;;) {
        lo = pos;
        if (verbatim) {
            // The argument of \verb up to its delimiter, or the line feed
            // that breaks it off.
            for (;;) {
                if (pos == hi && !read_more()) break;
                const unsigned char c = buf[pos++];
                if (c == '\n') {
                    verbatim = false;
                    lo = pos - 1;
                    set_text(1);
                    return ErrVerbNL;
                }
                if (c == verb_delimiter) {
                    verbatim = false;
                    break;
                }
            }
            if (verbatim) break;  // the input ended inside the argument
            lo = pos;
        }
        if (pos == hi && !read_more()) break;
        if (no_line_feed_left && buf[pos] == '%') {
            ++pos;
            set_text(1);
            return Other;
        }
        int state = START;
        int action = A_NONE;
        std::size_t acc = 0;  // length of the longest match so far
        for (;;) {
            if (pos == hi && !read_more()) break;
            const int next = tables.next[static_cast<std::size_t>(state)][byte_class[buf[pos]]];
            if (next == DEAD) break;
            state = next;
            ++pos;
            const std::int16_t a = tables.action[static_cast<std::size_t>(state)];
            if (a != A_NONE) {
                action = a;
                acc = pos - lo;
            }
            if (tables.terminal[static_cast<std::size_t>(state)]) break;  // read no byte beyond it
        }
        if (pos == hi && stream_ended && (state == S_PCT || state == S_PCT_BODY))
            no_line_feed_left = true;
        if (action == A_NONE) break;
        pos = lo + acc;
        set_text(acc);
        if (action == A_SKIP) continue;
        if (action == A_VERB) {
            verb_delimiter = buf[pos - 1];
            verbatim = true;
            continue;
        }
        return action;
    }
    verbatim = false;
    lo = pos = hi = 0;
    stream_ended = false;
    text_buf[0] = '\0';
    text_length = 0;
    return 0;
}

}  // namespace zorvet::reference
