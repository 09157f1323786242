// The scanner: longest match over byte classes with a dense transition table
// built at compile time from the edge list below. Owns the input buffer, the
// start condition and the "\verb" delimiter.
#include "src/lex.hpp"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
// The vector path: SSE2, which every x86-64 processor has; elsewhere, or
// with ZORVET_VECTOR off, the portable path gives the same results.
#if ZORVET_VECTOR && defined(__SSE2__)
#define ZORVET_SSE2 1
#include <emmintrin.h>
#else
#define ZORVET_SSE2 0
#endif

#include "src/info.hpp"
#include "src/token.hpp"
#include "src/utf8.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

std::FILE* yyin = nullptr;
const char* yytext = "";
std::size_t yyleng = 0;

namespace {

// Byte classes: the bytes that no rule tells apart share a class. Letters
// that spell "begin", "end", "verb" and "see" have classes of their own.
// clang-format off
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
// clang-format on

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
// clang-format off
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
// clang-format on

// What a match that ends in a state yields.
enum Action : std::int16_t { A_NONE = 0, A_SKIP = -1, A_VERB = -2 };

struct Accept {
    State state;
    int action;  // a token type, A_SKIP or A_VERB
};

// The earliest rule for each accepting state (rule order breaks ties).
// clang-format off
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
// clang-format on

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
// clang-format off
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
// clang-format on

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

// Plain bytes: a plain token that is no letter, a letter, a line feed, a
// carriage return (no token), a byte from 0x80. Each ASCII one is a whole
// token in the normal condition and takes part in no rule of more bytes; "|"
// is left out ("|see"). An "@" is plain too: the run tells the suspect-brace
// check whether it ends in a word that follows one. The backslash
// (which may begin a control word), "^", "_" and the brackets are plain only
// where the rules of a run say so.
enum : std::uint8_t {
    P_NO,
    P_OTHER,
    P_LETTER,
    P_LF,
    P_CR,
    P_HIGH,
    P_BSL,
    P_UP,
    P_DOWN,
    P_BRACKET,
    P_OPEN,
    P_CLOSE,
    P_BAR,
    P_PERCENT,
    P_DOLLAR,
    P_HASH
};
constexpr std::uint8_t plain_kind_bits = 15;  // every kind fits in them
static_assert(P_HASH == plain_kind_bits);
constexpr std::array<std::uint8_t, 256> plain_kind = [] {
    std::array<std::uint8_t, 256> k{};
    k['\t'] = P_OTHER;
    k['\r'] = P_CR;
    k['\n'] = P_LF;
    for (std::size_t b = 0x20; b <= 0x7F; ++b) k[b] = P_OTHER;
    k['#'] = P_HASH;
    k['%'] = P_PERCENT;
    k['$'] = P_DOLLAR;
    k['|'] = P_BAR;
    k['{'] = P_OPEN;
    k['}'] = P_CLOSE;
    k['\\'] = P_BSL;
    k['^'] = P_UP;
    k['_'] = P_DOWN;
    k['['] = k[']'] = P_BRACKET;
    for (std::size_t b = 'A'; b <= 'Z'; ++b) k[b] = P_LETTER;
    for (std::size_t b = 'a'; b <= 'z'; ++b) k[b] = P_LETTER;
    for (std::size_t b = 0x80; b <= 0xFF; ++b) k[b] = P_HIGH;
    return k;
}();
// Letters and the other one-byte plain tokens: the bytes a plain run is made of.
constexpr std::array<bool, 256> plain_token_byte = [] {
    std::array<bool, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = plain_kind[b] == P_OTHER || plain_kind[b] == P_LETTER;
    return t;
}();

// Each plain ASCII byte is a token of its own that no rule extends: from the
// start state its class leads to a state without edges that yields a token
// (a letter's, or Other, Space, Newline), and a carriage return is skipped.
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint8_t k = plain_kind[b];
        if (k == P_NO || k == P_HIGH || k == P_BSL || k == P_BAR || k == P_PERCENT || k == P_HASH)
            continue;
        const auto to = static_cast<std::size_t>(tables.next[START][byte_class[b]]);
        if (!tables.terminal[to]) return false;
        const int action = tables.action[to];
        const int want = k == P_LETTER    ? int{Letter}
                         : k == P_LF      ? int{Newline}
                         : k == P_CR      ? int{A_SKIP}
                         : k == P_UP      ? int{Up}
                         : k == P_DOWN    ? int{Down}
                         : k == P_BRACKET ? (b == '[' ? int{OpenBracket} : int{CloseBracket})
                         : k == P_OPEN    ? int{OpenBrace}
                         : k == P_CLOSE   ? int{CloseBrace}
                         : k == P_DOLLAR  ? int{Dollar}
                         : b == ' '       ? int{Space}
                                          : int{Other};
        if (action != want) return false;
    }
    return true;
}());
// "#" is a Hash token alone, and with a digit or another "#" behind it an
// Other token of two bytes that nothing extends.
static_assert([] {
    const auto hash = static_cast<std::size_t>(tables.next[START][byte_class['#']]);
    if (tables.action[hash] != Hash) return false;
    for (std::size_t b = 0; b < 256; ++b) {
        const auto to = static_cast<std::size_t>(tables.next[hash][byte_class[b]]);
        const bool pair = (b >= '0' && b <= '9') || b == '#';
        if (pair != (to != DEAD)) return false;
        if (pair && (tables.action[to] != Other || !tables.terminal[to])) return false;
    }
    return true;
}());
// "|" is an Other token alone, and "|see" one of four bytes; nothing between.
static_assert([] {
    const auto bar = static_cast<std::size_t>(tables.next[START][byte_class['|']]);
    const auto s = static_cast<std::size_t>(tables.next[bar][byte_class['s']]);
    const auto se = static_cast<std::size_t>(tables.next[s][byte_class['e']]);
    const auto see = static_cast<std::size_t>(tables.next[se][byte_class['e']]);
    return tables.action[bar] == Other && tables.action[s] == A_NONE &&
           tables.action[se] == A_NONE && tables.action[see] == Other && tables.terminal[see];
}());
// A byte from 0x80 is an Other token of one byte as well.
static_assert([] {
    for (std::size_t b = 0x80; b < 256; ++b) {
        const auto to = static_cast<std::size_t>(tables.next[START][byte_class[b]]);
        if (!tables.terminal[to] || tables.action[to] != Other) return false;
    }
    return true;
}());

#if ZORVET_SSE2
// The stop bytes as the vector test below tells them, step by step: a byte
// below the blank or from 0x80 (signed, below the blank too), one from [ to
// DEL but "`" (0x5B to 0x5F and 0x7B to 0x7F, with the 0x20 bit set), and
// # $ % (0x23 to 0x25). Each plain ASCII token byte but the tab, "~" and
// DEL passes, and those three are rare enough to stop at: the run passes
// them as the plain tokens they are.
constexpr bool vector_stop(std::size_t b) {
    const std::size_t folded = b | 0x20;
    return b < 0x20 || b > 0x7F || (folded >= 0x7B && folded <= 0x7F) || (b >= 0x23 && b <= 0x25);
}
constexpr bool plain_stop(std::size_t b) {
    return b == '\t' || b == '~' || b == 0x7F;
}
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b)
        if (vector_stop(b) != (!plain_token_byte[b] || plain_stop(b))) return false;
    return true;
}());

// The stop bytes of the 16 bytes from p, one bit each. A range test is a
// signed compare of the bytes moved so that the range ends at 0x7F.
[[gnu::always_inline]] inline unsigned plain_stops(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i outside = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i brackets =
        _mm_cmpgt_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x7A));
    const __m128i singles =
        _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x7F - 0x25)), _mm_set1_epi8(0x7F - 3));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(outside, brackets), singles)));
}

// Where a run stands in its bytes: the block of 32 bytes classified last,
// and its stop bytes that the run has not passed yet, one bit each.
struct Plain_Scan {
    const unsigned char* block;
    unsigned stops;
};

// Blocks of 32 bytes: where stops are sparse, half as many ends of a
// block to take, and so fewer branches that go the other way.
inline unsigned plain_block_stops(const unsigned char* p) {
    return plain_stops(p) | plain_stops(p + 16) << 16;
}

inline Plain_Scan plain_scan_at(const unsigned char* p) {
    return {p, plain_block_stops(p)};
}

// The next stop byte: the first byte not passed that is no plain ASCII token
// byte. The buffer holds 32 readable bytes beyond its NUL, which stops it.
inline const unsigned char* next_stop(Plain_Scan& scan) {
    while (scan.stops == 0) {
        scan.block += 32;
        scan.stops = plain_block_stops(scan.block);
    }
    return scan.block + __builtin_ctz(scan.stops);
}

// Passes the stop byte that next_stop gave.
inline void pass_stop(Plain_Scan& scan) {
    scan.stops &= scan.stops - 1;
}

// Passes every byte before q (behind the stop byte that next_stop gave).
inline void pass_to(Plain_Scan& scan, const unsigned char* q) {
    if (const auto offset = static_cast<std::size_t>(q - scan.block); offset < 32)
        scan.stops &= ~0u << offset;
    else
        scan = plain_scan_at(q);
}

// The first byte from p on that is no plain ASCII token byte; 16 bytes a step.
inline const unsigned char* skip_plain_bytes(const unsigned char* p) {
    for (;; p += 16)
        if (const unsigned stops = plain_stops(p); stops != 0) return p + __builtin_ctz(stops);
}
#else
// Where a run stands in its bytes: the first byte not passed.
struct Plain_Scan {
    const unsigned char* at;
};
inline Plain_Scan plain_scan_at(const unsigned char* p) {
    return {p};
}
// The next byte from there that is no plain ASCII token byte; the NUL behind
// the data stops it.
inline const unsigned char* next_stop(Plain_Scan& scan) {
    while (plain_token_byte[*scan.at]) ++scan.at;
    return scan.at;
}
inline void pass_stop(Plain_Scan& scan) {
    ++scan.at;
}
inline void pass_to(Plain_Scan& scan, const unsigned char* q) {
    scan.at = q;
}
inline const unsigned char* skip_plain_bytes(const unsigned char* p) {
    while (plain_token_byte[*p]) ++p;
    return p;
}
#endif
// The buffer holds this many readable bytes beyond its NUL: for the vector
// steps (blocks of 32 bytes), and so that a short token is copied 16 bytes
// at once.
constexpr std::size_t read_slack = 32;

// Bytes of an environment name (a NUL is one).
constexpr std::array<bool, 256> env_name_bytes = [] {
    std::array<bool, 256> w{};
    for (std::size_t b = 0; b < 256; ++b) w[b] = (name_bytes >> byte_class[b] & 1) != 0;
    return w;
}();

// Bytes that continue a control word.
constexpr std::array<bool, 256> word_bytes = [] {
    std::array<bool, 256> w{};
    for (std::size_t b = 0; b < 256; ++b) w[b] = byte_class[b] >= C_b && byte_class[b] <= C_LET;
    return w;
}();

// The words from "v" (n letters at word) whose tokens the scanner cuts in
// ways of its own: \ve and \ver are no control words, whatever begins with
// \verb is \verb, and \v takes no "*".
inline bool v_word_has_rules(const unsigned char* word, std::size_t n) {
    return n == 1 || (n == 2 && word[1] == 'e') || (n == 3 && word[1] == 'e' && word[2] == 'r') ||
           (n >= 4 && std::memcmp(word, "verb", 4) == 0);
}

// The letters of \begin and \end, which have rules of their own (n letters at word).
inline bool is_environment_word(const unsigned char* word, std::size_t n) {
    return (n == 5 && std::memcmp(word, "begin", 5) == 0) ||
           (n == 3 && std::memcmp(word, "end", 3) == 0);
}

#if ZORVET_SSE2
// The letters as the vector test below tells them: with the case bit set, a
// byte from 'a' to 'z' (bytes from 0x80 stay below 'a' as signed bytes).
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t folded = b | 0x20;
        if (word_bytes[b] != (b < 0x80 && folded >= 'a' && folded <= 'z')) return false;
    }
    return true;
}());

// The first byte from p on that continues no control word; 16 bytes a step.
const unsigned char* skip_word_bytes(const unsigned char* p) {
    for (;; p += 16) {
        // The letters moved up to end at 0x7F, so that one signed compare
        // tells them.
        const __m128i v =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(0x20));
        const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(0x7F - 'z'));
        const auto others = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(0x7F - ('z' - 'a')))));
        if (others != 0) return p + __builtin_ctz(others);
    }
}
#else
// The first byte from p on that continues no control word; the NUL behind the
// data stops it.
const unsigned char* skip_word_bytes(const unsigned char* p) {
    while (word_bytes[*p]) ++p;
    return p;
}
#endif

constexpr std::size_t initial_capacity = 1 << 16;
constexpr std::size_t read_block = 8192;

// The input buffer holds buf[lo, hi): lo is the start of the token being
// matched (or the next unread byte between tokens), pos the scan position.
// A token that outgrows the buffer is not held whole: its first bytes stay
// in text_buf and the bytes of it that no rescan can need are dropped; `base`
// counts them. Only a "%" line without line feed yet can need its bytes
// again: from a seekable stream they are read again, otherwise they go to a
// temporary file, or stay in memory when that cannot be written.
unsigned char* buf = nullptr;  // cap bytes and a NUL behind buf[hi], which ends every plain run
std::size_t cap = 0;
std::size_t lo = 0, pos = 0, hi = 0;
bool stream_ended = false;  // the stream gave no more bytes
int interactive = -1;       // yyin is a terminal; -1 until asked
bool verbatim = false;      // the start condition
unsigned char verb_delimiter = 0;
bool no_line_feed_left = false;  // a "%" line met the end of the input: none follows
char text_buf[lex_kept_bytes + 1];
// A "%" line from a stream that cannot be read again is kept in a temporary
// file (in TMPDIR, removed at once) rather than in memory; should the input
// end before its line feed, the scanner reads its bytes from there and then
// the stream goes on as yyin. The file is closed as soon as the line is
// consumed.
int spill_fd = -1;                  // the file being written, -1 when none
std::size_t spill_len = 0;          // bytes written to it
std::FILE* spilled_from = nullptr;  // the stream to return to after reading the spill

[[noreturn]] void fatal(const char* what, int err) {
    flush_stdout_for_stderr();
    if (err != 0) {
        std::fprintf(stderr, "%s: %s `", progname, what);
        put_outside_text(stderr, file_name != nullptr ? file_name : "");
        std::fprintf(stderr, "': %s\n", std::strerror(err));
    } else
        std::fprintf(stderr, "%s: %s\n", progname, what);
    std::exit(2);
}

// The NUL behind buf[hi], which ends every plain run, and the bytes a
// vector step may read beyond it: written, so that no byte read is unset.
void end_data() {
    std::memset(buf + hi, 0, 1 + read_slack);
}

// Moves the live bytes buf[lo, hi) to the front.
void compact() {
    if (lo == 0) return;
    std::memmove(buf, buf + lo, hi - lo);
    hi -= lo;
    end_data();
    pos -= lo;
    lo = 0;
}

void grow_buffer() {
    std::size_t new_cap = cap == 0 ? initial_capacity : cap * 2;
    // Room for the stop byte and the bytes a vector step reads beyond it.
    void* p = std::realloc(buf, new_cap + 1 + read_slack);
    if (p == nullptr) fatal("out of memory", 0);
    buf = static_cast<unsigned char*>(p);
    if (cap == 0) end_data();
    cap = new_cap;
}

void close_spill() {
    if (spill_fd >= 0) close(spill_fd);
    spill_fd = -1;
    spill_len = 0;
}

// A temporary file in TMPDIR (or /tmp), already removed; -1 if none can be made.
int open_spill() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    char path[4096];
    const int n = std::snprintf(path, sizeof path, "%s/zorvet-XXXXXX", dir);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return -1;
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd >= 0) unlink(path);
    return fd;
}

// Appends to the spill; false when not every byte could be written (a full
// disk), and spill_len then counts only the bytes of earlier calls.
bool write_spill(const unsigned char* p, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = write(spill_fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    spill_len += n;
    return true;
}

// The spill could not be written: its bytes come back into the buffer before
// buf[lo, hi), and the line is held in memory from now on.
void take_spill_back(std::size_t& base) {
    compact();
    while (cap < spill_len + hi + read_block) grow_buffer();
    std::memmove(buf + spill_len, buf, hi);
    for (std::size_t done = 0; done < spill_len;) {
        const ssize_t r = pread(spill_fd, buf + done, spill_len - done, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) fatal("cannot read a temporary file", r < 0 ? errno : EIO);
        done += static_cast<std::size_t>(r);
    }
    hi += spill_len;
    pos += spill_len;
    base -= spill_len;
    end_data();
    close_spill();
}

// The spill, written whole, becomes the input; false if it cannot be read.
bool read_from_spill() {
    std::FILE* in = lseek(spill_fd, 0, SEEK_SET) == 0 ? fdopen(spill_fd, "rb") : nullptr;
    if (in == nullptr) return false;
    spill_fd = -1;  // closed with `in`
    spill_len = 0;
    spilled_from = yyin;
    yyin = in;
    lo = pos = hi = 0;
    end_data();
    stream_ended = false;
    interactive = 0;
    return true;
}

void forget_input() {
    if (spilled_from != nullptr) {
        std::fclose(yyin);  // the spill, read to its end
        yyin = spilled_from;
        spilled_from = nullptr;
    }
    close_spill();
    lo = pos = hi = 0;
    if (buf != nullptr) end_data();
    stream_ended = false;
    interactive = -1;
    verbatim = false;
    no_line_feed_left = false;
}

// Reads more bytes behind hi; false at the end of the stream. A terminal is
// read one line at a time so that tokens come as soon as a line is typed.
bool read_more() {
    if (stream_ended || yyin == nullptr) return false;
    std::size_t room = cap - hi;
    if (room > read_block) room = read_block;
    if (interactive < 0) interactive = isatty(fileno(yyin)) ? 1 : 0;
    std::size_t n = 0;
    if (interactive) {
        int c;
        while (n < room && (c = std::getc(yyin)) != EOF) {
            buf[hi + n++] = static_cast<unsigned char>(c);
            if (c == '\n') break;
        }
    } else {
        n = std::fread(buf + hi, 1, room, yyin);
    }
    if (n == 0) {
        if (std::ferror(yyin)) fatal("cannot read", errno != 0 ? errno : EIO);
        stream_ended = true;
        return false;
    }
    hi += n;
    end_data();
    return true;
}

// Between tokens: makes room and reads; false at the end of the stream.
bool refill_between_tokens() {
    lo = pos;
    if (cap - hi < read_block) compact();
    if (cap == 0) grow_buffer();
    return read_more();
}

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
        pos = static_cast<std::size_t>(p - buf);
        if (p == end) continue;
        ++pos;
        verbatim = false;
        return *p != '\n';
    }
}

}  // namespace

int yywrap() {
    return 1;
}

namespace {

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

// A byte that the character check reports, or that goes to the UTF-8 box,
// or a line feed (which only a Newline token and a comment count as a line
// here).
constexpr bool is_checked_byte(unsigned char b) {
    return (b < 0x20 && b != '\t' && b != '\r') || b >= 0x80;
}

// Does the token from p to q hold one?
bool holds_checked_byte(const unsigned char* p, const unsigned char* q) {
    for (; p < q; ++p)
        if (is_checked_byte(*p)) return true;
    return false;
}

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

// The same where nothing minds the token, unless it ends the document
// (behind which nothing is checked) or is the stop text, or a byte of its
// name is checked. Out of line: rare in runs.
[[gnu::noinline]] const unsigned char* silent_environment_end(const unsigned char* p,
                                                              std::string_view stop_text,
                                                              int& type) {
    const unsigned char* const end = buf + hi;
    int t = 0;
    const std::size_t prefix = environment_prefix(p, end, t);
    if (prefix == 0) return nullptr;
    // As environment_end, but a name byte that is checked ends the name
    // early, where no "}" can follow.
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

}  // namespace

bool lex_plain_run_ahead() {
    // A run of one token costs more than the token alone: two bytes that may
    // be plain (the NUL behind the data is none) make it worth trying.
    if (pos >= hi) return false;
    const std::uint8_t k = plain_kind[buf[pos]];
    if (k == P_BSL) return word_bytes[buf[pos + 1]] && buf[pos + 1] != 'v';
    return k != P_NO && plain_kind[buf[pos + 1]] != P_NO;
}

namespace {

// The length of the sequence that each byte begins (0: none), and the
// bytes of a whole character it begins: the continuation bytes behind a
// lead byte of two to four, told by one load (the buffer's slack makes it
// readable). Longer sequences, and bytes that begin none, match nothing and
// take the general path; so does a sequence cut off by the end of the data,
// where the NUL behind it is no continuation byte.
constexpr std::array<std::uint8_t, 256> sequence_length = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = static_cast<std::uint8_t>(utf8_sequence_length(static_cast<unsigned char>(b)));
    return t;
}();
struct Character_Bytes {
    std::uint32_t mask, bits;
};
constexpr std::array<Character_Bytes, 256> character_bytes = [] {
    std::array<Character_Bytes, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        const int n = sequence_length[b];
        t[b] = n < 2 || n > 4 ? Character_Bytes{0, 1}
                              : Character_Bytes{0xC0C0C0C0u >> (8 * (4 - n)) & ~0xFFu,
                                                0x80808080u >> (8 * (4 - n)) & ~0xFFu};
    }
    return t;
}();
static_assert(character_bytes[0xC3].mask == 0xC000 && character_bytes[0xE2].bits == 0x808000 &&
              character_bytes[0xF0].mask == 0xC0C0C000);

// Whether the n - 1 bytes behind a lead byte continue its sequence.
inline bool whole_sequence(const unsigned char* p, int n) {
    for (int i = 1; i < n; ++i)
        if (!is_utf8_continuation(p[i])) return false;
    return true;
}

// The length of the whole character of two to four bytes at p, or 0.
inline int whole_character(const unsigned char* p) {
    const int n = sequence_length[*p];
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        const Character_Bytes c = character_bytes[*p];
        return (w & c.mask) == c.bits ? n : 0;
    }
    return n >= 2 && n <= 4 && whole_sequence(p, n) ? n : 0;
}

// The longest control word a run takes; longer ones take the general path.
constexpr std::size_t max_plain_word = 64;

// What the info table says of the control words of up to 16 bytes met
// last, by their bytes: most words of a document recur, and each is looked
// up in the table once (per filling of it). No word holds a NUL, so the
// zero-padded bytes tell its length too; an empty entry matches none.
struct Word_Keys {
    std::uint64_t head, tail;  // the first eight bytes and the rest, zero-padded
    Plain_Word told;           // word_plain (before any blank), _skips_group, _ends_run, _not_plain
    bool blank_ok;             // a blank behind it never warns
};
std::array<Word_Keys, 1024> word_keys{};
unsigned word_keys_generation = 0;
constexpr std::size_t max_cached_word = 16;

// The bytes of a command of `length` bytes (at most 16, readable 16 bytes
// from `name`), zero-padded, and its entry.
struct Word_Name {
    std::uint64_t head, tail;
};
// The bits of a loaded word that its first n bytes (0 to 8) hold.
constexpr std::uint64_t first_bytes_mask(std::size_t n) {
    if (n == 0) return 0;
    if (n >= 8) return ~std::uint64_t{0};
    if constexpr (std::endian::native == std::endian::little)
        return (std::uint64_t{1} << 8 * n) - 1;
    return ~std::uint64_t{0} << (64 - 8 * n);
}
constexpr std::array<Word_Name, max_cached_word + 1> word_name_masks = [] {
    std::array<Word_Name, max_cached_word + 1> t{};
    for (std::size_t n = 0; n <= max_cached_word; ++n)
        t[n] = {first_bytes_mask(n), first_bytes_mask(n < 8 ? 0 : n - 8)};
    return t;
}();
inline Word_Name word_name(const unsigned char* name, std::size_t length) {
    std::uint64_t head, tail;
    std::memcpy(&head, name, 8);
    std::memcpy(&tail, name + 8, 8);
    return {head & word_name_masks[length].head, tail & word_name_masks[length].tail};
}
inline Word_Keys& word_entry(Word_Name n) {
    return word_keys[((n.head ^ n.tail) * 0x9E3779B97F4A7C15u) >> 54];
}
inline bool names_word(const Word_Keys& e, Word_Name n) {
    return e.head == n.head && e.tail == n.tail;
}

// The verdict on a command of `length` bytes (at most 16, readable 16 bytes
// from `name`) where the run tells it, as the dispatch's test would: one
// without records of parameters (\protect ends the run), or with one
// skipped parameter and no record of other parameters; else word_not_plain,
// and the rules' test tells.
inline Plain_Word told_word(const char* name, std::size_t length, bool blank,
                            const Plain_Run_Rules& rules) {
    const Word_Name n = word_name(reinterpret_cast<const unsigned char*>(name), length);
    Word_Keys& e = word_entry(n);
    if (!names_word(e, n)) {
        const unsigned keys = info_keys_buffered(name, length);
        const bool protect = length == 8 && std::memcmp(name, R"(\protect)", 8) == 0;
        e.head = n.head;
        e.tail = n.tail;
        e.blank_ok = (keys & key_bit(blankOK)) != 0;
        if ((keys & (key_bit(mathpar) | key_bit(cmdpar))) != 0) {
            e.told = word_not_plain;
        } else if ((keys & key_bit(skippar)) != 0) {
            const char* value = value_in_info_buffered(skippar, name, length);
            e.told = value != nullptr && value[0] == '1' ? word_skips_group : word_not_plain;
        } else {
            e.told = protect ? word_ends_run : word_plain;
        }
    }
    if (e.told == word_plain && blank && rules.blank_warns && !e.blank_ok) return word_warns_blank;
    return e.told;
}

// Control symbols (by their second byte) with no record of parameters, as
// the info table says: 0 not asked yet (per filling of it), 1 none, 2 some.
std::array<std::uint8_t, 256> symbol_records{};

// Does the control symbol at p (its backslash) have no parameter record?
[[gnu::always_inline]] inline bool symbol_is_plain(const unsigned char* p) {
    std::uint8_t& known = symbol_records[p[1]];
    if (known == 0) [[unlikely]] {
        constexpr unsigned parameters = key_bit(mathpar) | key_bit(skippar) | key_bit(cmdpar);
        const unsigned keys = info_keys_buffered(reinterpret_cast<const char*>(p), 2);
        known = (keys & parameters) != 0 ? 2 : 1;
    }
    return known == 1;
}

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

// The cache's entry for the command of `length` bytes at p (a word or an
// accent) where it may tell it: a short one behind which a token of its own
// comes, as `follower` says; else null.
[[gnu::always_inline]] inline const Word_Keys* cached_command(const unsigned char* p,
                                                              std::size_t length,
                                                              std::uint8_t follower) {
    if (length > max_cached_word || follower == follows_other_path) return nullptr;
    const Word_Name n = word_name(p, length);
    const Word_Keys& e = word_entry(n);
    return names_word(e, n) ? &e : nullptr;
}

// What a run makes of a backslash and the byte behind it: an Other token of
// two bytes (such as a forced line break or a thin space), an accent command
// of two bytes, the start of a control word, or a token that the general
// path looks at.
enum : std::uint8_t { symbol_other_path, symbol_token, symbol_accent, symbol_word };
constexpr std::array<std::uint8_t, 256> control_symbol = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t b = 1; b < 256; ++b) {
        if (word_bytes[b]) {
            t[b] = symbol_word;
            continue;
        }
        const auto second = static_cast<std::size_t>(tables.next[S_BS][byte_class[b]]);
        if (second == DEAD || !tables.terminal[second]) continue;
        const int action = tables.action[second];
        t[b] = action == Other ? symbol_token : action == Macro ? symbol_accent : symbol_other_path;
    }
    return t;
}();

// Is the control word whose letters begin at p short, and no \begin or \end
// (whose tokens take the environment's name too)?
bool short_word(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = skip_word_bytes(p);
    const auto n = static_cast<std::size_t>(q - p);
    if (q >= end || n > max_plain_word) return false;
    return !is_environment_word(p, n);
}

// The command at p (its backslash) that a run with these rules may take: a
// control symbol of two bytes (an Other token), or a command token (an accent command, or a control
// word of letters and perhaps a "*") that the test allows, where the token behind it is told by its
// first byte (buffered; no carriage return, "%" or
// "\verb", which yield no token there) and is no blank, or is a blank that
// the test allows. Such a command leaves the
// command-blank automaton as it finds the next token whether or not the run
// takes that token too, or the run ends with it where the test says so.
// \verb and its kin, and \begin and \end, have rules of their own.
// Gives the byte behind it and its type, or null.
[[gnu::always_inline]] inline const unsigned char* plain_command(const unsigned char* p,
                                                                 const unsigned char* end,
                                                                 const Plain_Run_Rules& rules,
                                                                 bool in_math, int& type,
                                                                 Plain_Word& verdict) {
    const unsigned char* const word = p + 1;
    if (rules.words == nullptr || word >= end) return nullptr;
    const unsigned char* q = nullptr;
    if (word_bytes[*word]) {
        q = skip_word_bytes(word);
        const auto n = static_cast<std::size_t>(q - word);
        if (*word == 'v' && v_word_has_rules(word, n)) return nullptr;
        if (is_environment_word(word, n)) {
            // Where nothing minds them, a whole environment token (but the
            // end of the document, behind which nothing is checked).
            if (!rules.silent && rules.environment_test == nullptr) return nullptr;
            verdict = word_plain;
            return silent_environment_end(p, rules.stop_text, type);
        }
        if (*q == '*') ++q;
    } else {
        const auto second = static_cast<std::size_t>(tables.next[S_BS][byte_class[*word]]);
        if (second == DEAD || !tables.terminal[second]) return nullptr;
        const int action = tables.action[second];
        if (action == Other) {
            // A control symbol with a parameter record is read as a control
            // word with one is: its one skipped group goes with it, else the
            // dispatch takes it.
            if (rules.records_told && !rules.every_word_plain && !symbol_is_plain(p)) {
                verdict = told_word(reinterpret_cast<const char*>(p), 2, false, rules);
                if (verdict != word_skips_group) return nullptr;
            }
            type = Other;
            return word + 1;
        }
        if (action != Macro) return nullptr;
        q = word + 1;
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
    const char* const name = reinterpret_cast<const char*>(p);
    if (rules.every_word_plain) {
        verdict = word_plain;
    } else if (rules.records_told && length <= max_cached_word &&
               (verdict = told_word(name, length, blank, rules)) != word_not_plain) {
        // told by the table's records
    } else {
        verdict = rules.words(name, length, blank);
    }
    if (verdict == word_not_plain) return nullptr;
    type = Macro;
    return q;
}

// The end of the token at p by the scanner's table, longest match, as
// longest_match finds it, and its action: when the match ends within the
// buffer (the token could go on in bytes not read yet otherwise); else null.
[[gnu::always_inline]] inline const unsigned char* match_token(const unsigned char* p,
                                                               const unsigned char* end,
                                                               int& action) {
    std::size_t state = START;
    const unsigned char* r = p;
    const unsigned char* accepted = nullptr;
    for (;;) {
        if (r >= end) return nullptr;
        const auto next = static_cast<std::size_t>(tables.next[state][byte_class[*r]]);
        if (next == DEAD) break;
        state = next;
        ++r;
        if (state == S_PCT_BODY) {
            const void* nl = std::memchr(r, '\n', static_cast<std::size_t>(end - r));
            if (nl == nullptr) return nullptr;
            r = static_cast<const unsigned char*>(nl);
            continue;
        }
        if (state == S_WORD)
            while (word_bytes[*r]) ++r;  // the NUL behind the data stops it
        if (tables.action[state] != A_NONE) {
            accepted = r;
            action = tables.action[state];
            if (tables.terminal[state]) break;
        }
    }
    return accepted;
}

// What the tokens of a skipped braced group add to a run.
struct Group_Tokens {
    long long tokens = 0;
    long long newlines = 0;
    long long comments = 0;
    long long chars = 0;  // characters of two or more bytes
};

// The braced group at p (its "{") cut into tokens as the scanner cuts them,
// up to the "}" that closes it: the byte behind that, with its tokens counted
// in `g`, when it lies whole in the buffer and each of its tokens is one that
// a skipped parameter passes over without a word (no bad character, no
// overly long token, no environment token or "\verb"); else null.
const unsigned char* skip_group(const unsigned char* p, const unsigned char* end, bool take_chars,
                                Group_Tokens& g) {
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

// Would a run with these rules take the command at p as a command token?
// Out of line, so that the run's own call of plain_command stays inlined.
[[gnu::noinline]] bool takes_command_token(const unsigned char* p, const unsigned char* end,
                                           const Plain_Run_Rules& rules, bool in_math) {
    if (rules.words != nullptr && rules.records_told && !rules.every_word_plain &&
        control_symbol[p[1]] == symbol_word) {
        // A word that the cache tells, as plain_command would.
        const unsigned char* const w = skip_word_bytes(p + 1);
        const Word_Keys* const e =
            cached_command(p, static_cast<std::size_t>(w - p), word_follower[*w]);
        if (e != nullptr && e->told != word_not_plain) return true;
    }
    int type = 0;
    Plain_Word verdict = word_plain;
    return plain_command(p, end, rules, in_math, type, verdict) != nullptr && type == Macro;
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
    if (text == rules.stop_text || text == R"(\end{document})") return nullptr;
    type = action;
    return q;
}

// The environment token from p to q (of this type) in a run, as the dispatch
// stacks it: a begin token comes, an end token closes the environment on top
// that it ends. False where the run cannot take it (the test says no, the
// stack would overflow, or an end token would be stacked).
bool take_environment(const unsigned char* p, const unsigned char* q, int type, long long line,
                      long long number, const Plain_Run_Rules& rules, Plain_Run& run, int& open,
                      int& closed) {
    const char* const text = reinterpret_cast<const char*>(p);
    const auto length = static_cast<std::size_t>(q - p);
    if (!rules.environment_test(text, length, type)) return false;
    if (type == BeginEnv) {
        if (open == max_run_open_braces || open - closed >= rules.stack_room) return false;
        run.open_text[open] = 'e';
        run.open_env[open] = text;
        run.open_env_length[open] = static_cast<int>(length);
        run.open_line[open] = line;
        run.open_number[open] = number;
        ++open;
        return true;
    }
    const char* top = nullptr;
    std::size_t top_length = 0;
    if (open > 0) {
        if (run.open_text[open - 1] != 'e') return false;
        top = run.open_env[open - 1];
        top_length = static_cast<std::size_t>(run.open_env_length[open - 1]);
    } else {
        if (closed >= rules.brace_tops || closed >= max_run_open_braces) return false;
        top = rules.env_tops[closed];
        if (top == nullptr) return false;
        top_length = std::strlen(top);
    }
    // "\begin{name}" and "\end{name}", the same name.
    if (top_length != length + 2 || std::memcmp(top + 7, text + 5, length - 5) != 0) return false;
    if (open > 0)
        --open;
    else
        ++closed;
    return true;
}

}  // namespace

void lex_plain_run(const Plain_Run_Rules& rules, bool non_ascii, long long newlines, Plain_Run& run,
                   unsigned char& last, int& last_type) {
    bool ends_in_command = false;
    run.warnings = 0;
    bool pair_in_run = false;  // the pair that a warning waits for is the run's
    const unsigned char* const start = buf + pos;
    const unsigned char* const end = buf + hi;
    const unsigned char* p = start;
    if (rules.records_told && word_keys_generation != info_generation()) {
        word_keys.fill({});
        symbol_records.fill(0);
        word_keys_generation = info_generation();
    }
    const unsigned char* command_start = nullptr;  // of the last command
    const unsigned char* command_end = start;      // behind it
    int command_type = 0;
    run.newlines = run.chars = run.pair_number = 0;
    long long merged = 0;  // bytes that are no token of their own: carriage returns, words' rest
    // The UTF-8 automaton: it counts characters in a row outside braces.
    long long brace_count = rules.utf8_brace_count;
    int chars = rules.utf8_chars;
    bool pair_waiting = rules.pair_waiting;
    bool counting = rules.count_chars && brace_count <= 0;
    const bool take_chars = rules.non_ascii && non_ascii;
    // The stack: braces and dollars opened in the run and still open, entries
    // closed from the top.
    int open = 0, closed = 0;
    const auto top_is_dollar = [&rules](int i) {
        return i < 32 && (rules.dollar_tops >> i & 1) != 0;
    };
    const auto top_is_environment = [&rules](int i) {
        return i < max_run_open_braces && rules.env_tops[i] != nullptr;
    };
    // Math, and the line feeds it takes before the one that warns (-1: no limit).
    bool in_math = rules.in_math;
    run.math_level = in_math ? 1 : 0;
    run.math_number = 0;
    long long newline_stop = newlines;
    // A line feed that neither ends the run nor warns about a pair of
    // characters only adds a line: the plain tokens behind it reset the
    // character count as it would. False where that may not hold.
    const auto line_feeds_are_free = [&] {
        return rules.newlines && newline_stop < 0 && !pair_waiting;
    };
    bool free_line_feeds = line_feeds_are_free();
    // Comments: no automaton sees them, so a run gives back those it ends
    // with (from chain_from, with the counts before them).
    long long comments = 0;
    const unsigned char* comments_to = nullptr;  // behind the last comment taken
    const unsigned char* chain_from = nullptr;
    long long chain_merged = 0, chain_newlines = 0, chain_comments = 0;
    // Letters and the other one-byte plain tokens, the bulk of text, are
    // passed by the scan; the NUL behind the data is no plain byte and ends
    // the run. Plain tokens between two others reset the character count:
    // where the token behind them does not, its case does that first.
    const bool told_words = rules.words != nullptr && rules.records_told && !rules.every_word_plain;
    Plain_Scan scan = plain_scan_at(start);
    const unsigned char* from = p;  // behind the last token taken
    const auto plain_tokens_reset_chars = [&] {
        if (p != from && counting) chars = 0;
    };
    for (;; from = p) {
    next:
        p = next_stop(scan);
        // The commonest stops first: commands and line feeds.
        if (*p == '\\') {
            Plain_Word verdict = word_plain;
            int type = Macro;  // of the command, set as the run takes it
            const unsigned char* q = nullptr;
            if (told_words) {
                // The commonest commands: a control symbol, or a short
                // word (or accent) that the cache tells, behind which
                // comes a token of its own.
                const std::uint8_t symbol = control_symbol[p[1]];
                if (symbol == symbol_token && symbol_is_plain(p)) {
                    if (counting) {
                        chars = 0;
                        if (p[1] == '\\') pair_waiting = false;  // a forced line break
                    }
                    ++merged;
                    command_start = p;
                    command_type = Other;
                    command_end = p = p + 2;
                    pass_to(scan, p);
                    continue;
                }
                const unsigned char* const w = symbol == symbol_word     ? skip_word_bytes(p + 1)
                                               : symbol == symbol_accent ? p + 2
                                                                         : p;
                const auto length = static_cast<std::size_t>(w - p);
                const std::uint8_t follower = word_follower[*w];
                if (const Word_Keys* const e = cached_command(p, length, follower)) {
                    if (e->told == word_plain && !(follower == follows_blank && !in_math &&
                                                   rules.blank_warns && !e->blank_ok)) {
                        if (counting) chars = 0;
                        merged += static_cast<long long>(length) - 1;
                        command_start = p;
                        command_type = Macro;
                        command_end = p = w;
                        pass_to(scan, p);
                        continue;
                    }
                    if (e->told == word_skips_group && *w == '{') {
                        q = w;
                        verdict = word_skips_group;
                    }
                }
            }
            if (q == nullptr) [[unlikely]] {
                q = plain_command(p, end, rules, in_math, type, verdict);
                if (q == nullptr && rules.silent) q = silent_command(p, end, rules, type);
                if (q == nullptr) [[unlikely]]
                    goto stop;
                if ((type == BeginEnv || type == EndEnv) && rules.environment_test != nullptr &&
                    !take_environment(p, q, type, run.newlines, (p - start) - merged + 1, rules,
                                      run, open, closed))
                    goto stop;
            }
            if (verdict == word_skips_group) {
                // Its parameter, a braced group right behind it, goes too.
                Group_Tokens g;
                const unsigned char* const group_end =
                    *q == '{' ? skip_group(q, end, take_chars, g) : nullptr;
                if (group_end == nullptr) goto stop;
                if (counting) chars = 0;
                merged += (q - p - 1) + (group_end - q) - g.tokens;
                run.newlines += g.newlines;
                run.chars += g.chars;
                comments += g.comments;
                // Its closing brace is the last token so far.
                command_start = group_end - 1;
                command_end = p = group_end;
                command_type = CloseBrace;
                pass_to(scan, p);
                continue;
            }
            if (verdict == word_ends_run && *q == '\\') {
                // The check that watches its follower (\protect's) is
                // content with a command token, which the run takes too.
                if (takes_command_token(q, end, rules, in_math)) verdict = word_plain;
            }
            if (counting) {
                chars = 0;
                if (q - p == 2 && p[1] == '\\') pair_waiting = false;  // a forced line break
            }
            if (verdict == word_warns_blank) {
                // Noted when the blank is surely taken too; else the run ends here.
                const bool line_feed_taken = *q == '\n' && rules.newlines &&
                                             run.newlines != newline_stop &&
                                             !(counting && pair_waiting);
                if ((*q == ' ' || *q == '\t' || line_feed_taken) &&
                    run.warnings < max_run_warnings) {
                    Run_Warning& w = run.warned[run.warnings++];
                    const auto length = static_cast<std::size_t>(q - p);
                    w.kind = blank_after_command;
                    w.from_before_run = false;
                    w.token.type = Macro;
                    std::memcpy(w.token.text, p, length);
                    w.token.text[length] = '\0';
                    w.token.line = run.newlines;                // in the run, for now
                    w.token.number = (p - start) - merged + 1;  // likewise
                } else {
                    verdict = word_ends_run;
                }
            }
            merged += q - p - 1;
            command_start = p;
            command_type = type;
            command_end = p = q;
            pass_to(scan, p);
            if (verdict == word_ends_run) {
                ends_in_command = true;
                goto done;
            }
            continue;
        }
        if (*p == '\n') {
            if (free_line_feeds) {
                ++run.newlines;
                pass_stop(scan);
                goto next;
            }
            if (!rules.newlines || run.newlines == newline_stop) [[unlikely]]
                goto stop;
            if (counting) {
                if (pair_waiting && !rules.mute_warnings) {
                    // The line end warns about the pair.
                    if (run.warnings == max_run_warnings) [[unlikely]]
                        goto stop;
                    Run_Warning& w = run.warned[run.warnings++];
                    w.kind = unprotected_utf8;
                    w.from_before_run = !pair_in_run;
                    if (pair_in_run) {
                        w.token.type = Other;
                        w.token.text[0] = static_cast<char>(run.pair_byte);
                        w.token.text[1] = '\0';
                        w.token.line = run.pair_line;  // in the run, for now
                        w.token.number = run.pair_number;
                    }
                }
                pair_waiting = false;
                chars = 0;
                free_line_feeds = line_feeds_are_free();
            }
            ++run.newlines;
            ++p;
            pass_stop(scan);
            continue;
        }
        // The kinds fit in four bits: the jump needs no range test.
        switch (plain_kind[*p] & plain_kind_bits) {
            case P_OTHER:  // a plain token byte that the scan stops at
                pass_stop(scan);
                goto next;
            case P_CR:
                plain_tokens_reset_chars();
                ++merged;
                ++p;
                pass_stop(scan);
                continue;
            case P_HIGH:
                plain_tokens_reset_chars();
                if (!take_chars) [[unlikely]]
                    goto done;
                // Whole well-formed characters, often several in a row.
                do {
                    const int n = whole_character(p);
                    if (n == 0) [[unlikely]]
                        goto done;
                    if (counting && ++chars >= 2) {
                        chars = 2;
                        pair_waiting = pair_in_run = true;
                        free_line_feeds = false;
                        run.pair_number = (p - start) - merged + 1;  // in the run, for now
                        run.pair_line = run.newlines;
                        run.pair_byte = *p;
                    }
                    ++run.chars;
                    p += n;
                } while (*p >= 0x80);
                pass_to(scan, p);
                continue;
            case P_OPEN: {
                plain_tokens_reset_chars();
                if (rules.free_braces) {
                    ++p;
                    pass_stop(scan);
                    continue;
                }
                if (!rules.braces) [[unlikely]]
                    goto done;
                // A word's "{" is left to the suspect-brace check.
                const unsigned char* b = p;
                while (b > start && b[-1] == '\r') --b;  // a dropped carriage return parts nothing
                // Behind comments, which no automaton sees, whether it is a
                // word's is told by what came before them.
                if (b == comments_to && rules.follows_letters) [[unlikely]] {
                    b = chain_from;
                    while (b > start && b[-1] == '\r') --b;
                }
                const bool after_letter = b == start
                                              ? rules.after_letter
                                              : b > command_end && plain_kind[b[-1]] == P_LETTER;
                if ((after_letter && rules.word_braces) || open == max_run_open_braces ||
                    open - closed >= rules.stack_room)
                    goto done;
                run.open_text[open] = '{';
                run.open_line[open] = run.newlines;  // in the run, for now
                run.open_number[open] = (p - start) - merged + 1;
                ++open;
                if (rules.count_chars) {
                    counting = ++brace_count <= 0;
                    if (counting) chars = 0;
                }
                ++p;
                pass_stop(scan);
                continue;
            }
            case P_CLOSE:
                plain_tokens_reset_chars();
                if (rules.free_braces) {
                    ++p;
                    pass_stop(scan);
                    continue;
                }
                if (!rules.braces) [[unlikely]]
                    goto done;
                // It closes a "{" on top; behind a "$" it would be stacked.
                if (open > 0) {
                    if (run.open_text[open - 1] != '{') [[unlikely]]
                        goto done;
                    --open;
                } else if (closed < rules.brace_tops && !top_is_dollar(closed) &&
                           !top_is_environment(closed)) {
                    ++closed;
                } else {
                    goto done;
                }
                if (rules.count_chars) counting = --brace_count <= 0;
                ++p;
                pass_stop(scan);
                if (rules.last_top_ends && open == 0 && closed == rules.brace_tops) [[unlikely]]
                    goto done;
                continue;
            case P_BAR:
                // "|" alone, or "|see": an Other token either way.
                if (end - p < 4) [[unlikely]]
                    goto stop;
                if (counting) chars = 0;
                if (p[1] == 's' && p[2] == 'e' && p[3] == 'e') {
                    merged += 3;
                    command_start = p;
                    command_end = p = p + 4;
                    command_type = Other;
                    pass_to(scan, p);
                } else {
                    ++p;
                    pass_stop(scan);
                }
                continue;
            case P_HASH:
                // "#" alone (a Hash token), or "#" and a digit or another "#"
                // (an Other token of two bytes).
                if (end - p < 2) [[unlikely]]
                    goto stop;
                if (counting) chars = 0;
                if ((p[1] >= '0' && p[1] <= '9') || p[1] == '#') {
                    merged += 1;
                    command_start = p;
                    command_end = p = p + 2;
                    command_type = Other;
                    pass_to(scan, p);
                } else {
                    if (!rules.hashes) [[unlikely]]
                        goto stop;
                    ++p;
                    pass_stop(scan);
                }
                continue;
            case P_PERCENT: {
                plain_tokens_reset_chars();
                const unsigned char* b = p;
                while (b > start && b[-1] == '\r') --b;  // a dropped carriage return parts nothing
                const bool chained = b == comments_to;
                // Behind a letter a comment would part the letters in a row
                // that the suspect-brace check counts, and behind an "@" the
                // word that may follow it.
                if (!chained && rules.follows_letters && b > command_end &&
                    (plain_kind[b[-1]] == P_LETTER || b[-1] == '@'))
                    goto done;
                const unsigned char* const q = comment_end(p);
                if (q == nullptr) [[unlikely]]
                    goto done;
                if (!chained) {
                    chain_from = p;
                    chain_merged = merged;
                    chain_newlines = run.newlines;
                    chain_comments = comments;
                }
                merged += q - p - 1;
                ++run.newlines;  // the lines count it; it is no Newline token
                ++comments;
                comments_to = p = q;
                pass_to(scan, p);
                continue;
            }
            case P_DOLLAR:
                if (rules.dollars == math_dollars) {
                    // A "$" on top of the stack goes, else this one comes.
                    if (open > 0 ? run.open_text[open - 1] == '$' : top_is_dollar(closed)) {
                        if (open > 0)
                            --open;
                        else
                            ++closed;
                    } else {
                        if (open == 0 && closed == rules.brace_tops && !rules.no_dollar_below)
                            goto stop;  // the entry on top is not told
                        if (open == max_run_open_braces || open - closed >= rules.stack_room)
                            goto stop;
                        run.open_text[open] = '$';
                        run.open_line[open] = run.newlines;  // in the run, for now
                        run.open_number[open] = (p - start) - merged + 1;
                        ++open;
                    }
                    in_math = !in_math;
                    run.math_level = in_math ? 1 : 0;
                    if (in_math) {
                        run.math_line = run.newlines;  // in the run, for now
                        run.math_number = (p - start) - merged + 1;
                        newline_stop =
                            rules.mute_warnings ? -1 : run.newlines + rules.math_newlines;
                    } else {
                        newline_stop = -1;
                    }
                    free_line_feeds = line_feeds_are_free();
                } else if (rules.dollars != free_dollars) {
                    goto stop;
                }
                if (counting) chars = 0;
                ++p;
                pass_stop(scan);
                continue;
            case P_UP:
            case P_DOWN:
            case P_BRACKET:
                if (!(plain_kind[*p] == P_UP     ? rules.ups || in_math
                      : plain_kind[*p] == P_DOWN ? rules.downs || in_math
                                                 : rules.brackets))
                    goto stop;
                if (counting) chars = 0;
                ++p;
                pass_stop(scan);
                continue;
            default:
                goto stop;
        }
    }
stop:
    // The run ends with the stop byte at p.
    plain_tokens_reset_chars();
done:
    // Carriage returns behind the last comment yield no token either.
    const unsigned char* e = p;
    while (e > start && e[-1] == '\r') --e;
    if (e == comments_to) {
        p = chain_from;
        merged = chain_merged;
        run.newlines = chain_newlines;
        comments = chain_comments;
    }
    run.count = (p - start) - merged;
    run.comments = comments;
    run.utf8_brace_change = brace_count - rules.utf8_brace_count;
    run.utf8_chars = chars;
    run.utf8_pair_waiting = pair_waiting;
    run.open_braces = open;
    run.closed_braces = closed;
    // Letter tokens at the end; a dropped carriage return does not part them.
    // Behind an "@" token they make the word that the suspect-brace check
    // lets pass.
    run.trailing_letters = 0;
    const unsigned char* letters = p;
    for (; letters > command_end; --letters) {
        const std::uint8_t k = plain_kind[letters[-1]];
        if (k == P_LETTER) {
            ++run.trailing_letters;
        } else if (k != P_CR) {
            break;
        }
    }
    run.at_word = letters > command_end && letters[-1] == '@';
    yyleng = 0;
    last_type = 0;
    if (run.count > 0) {
        const unsigned char* l = p - 1;
        while (*l == '\r') --l;
        last = *l;
        if (l + 1 == command_end) {
            // The last token is a command: its text, as a token's.
            yyleng = static_cast<std::size_t>(command_end - command_start);
            std::memcpy(text_buf, command_start, yyleng);
            text_buf[yyleng] = '\0';
            yytext = text_buf;
            last_type = command_type;
        } else {
            // A token of one byte, whose type the table tells.
            last_type = tables.action[tables.next[START][byte_class[last]]];
        }
    }
    run.ends_in_command = ends_in_command;
    pos = lo = static_cast<std::size_t>(p - buf);
}

void reset_lex() {
    forget_input();
    yytext = "";
    yyleng = 0;
}

namespace {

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
struct Match {
    int state = START;
    int action = A_NONE;  // of the longest match so far
    std::size_t base = 0;
    std::size_t acc_len = 0;   // length of the longest match so far
    bool long_token = false;   // text_buf holds the token's first bytes already
    bool in_memory = false;    // no temporary file could be written: the buffer grows
    long long reread_at = -1;  // stream offset of the byte behind acc_len, once dropped
};

// The token fills the buffer: keep its first bytes, drop what no rescan can
// need, and note how the rest can be had again (the stream's offset, a
// temporary file, or the buffer grown).
void make_room_in_token(Match& m) {
    if (!m.long_token) {
        std::memcpy(text_buf, buf + lo, lex_kept_bytes);
        m.long_token = true;
    }
    if (m.acc_len > m.base) {
        lo += m.acc_len - m.base;
        m.base = m.acc_len;
        compact();
    }
    if (hi == cap && m.reread_at < 0) {
        const off_t at = interactive || spill_fd >= 0 || m.in_memory ? -1 : ftello(yyin);
        if (at >= 0) {
            m.reread_at = static_cast<long long>(at) - static_cast<long long>(hi - lo);
        } else if (!m.in_memory) {
            if (spill_fd < 0) spill_fd = open_spill();
            if (spill_fd < 0) {
                m.in_memory = true;
            } else if (!write_spill(buf + lo, hi - lo)) {
                take_spill_back(m.base);
                m.in_memory = true;
            }
        }
        if (m.in_memory && hi == cap) grow_buffer();  // the line is held in memory
    }
    if (hi == cap) {
        m.base += hi - lo;
        lo = pos = hi = 0;
        end_data();
    }
}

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

// Backs up to the end of the longest match. The bytes behind a "%" that
// begins no comment, once dropped, are read again: from the spill, with what
// is still in the buffer behind them (or, if that fails, brought back into
// memory), or from the stream's offset.
void back_up(Match& m) {
    bool from_spill = false;
    if (m.acc_len < m.base && spill_fd >= 0) {
        const std::size_t held = hi - lo;
        if (write_spill(buf + lo, held)) {
            from_spill = read_from_spill();
            if (!from_spill) spill_len -= held;  // those bytes are still in the buffer
        }
        if (!from_spill) take_spill_back(m.base);
    }
    if (m.acc_len >= m.base) {
        pos = lo + (m.acc_len - m.base);
        close_spill();
    } else if (from_spill) {
        // the scan goes on in the spill
    } else {
        // Only a "%" line that met the end of the input gets here.
        if (fseeko(yyin, static_cast<off_t>(m.reread_at), SEEK_SET) != 0)
            fatal("cannot read", errno != 0 ? errno : EIO);
        std::clearerr(yyin);
        lo = pos = hi = 0;
        end_data();
        stream_ended = false;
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
    forget_input();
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
