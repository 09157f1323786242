// The scanner's tables: byte classes, the states of the normal condition,
// the edge list (each edge with the rule it implements) and the dense
// transition table built from it at compile time, with what they say of
// single bytes and of a backslash's follower.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/token.hpp"

namespace zorvet::lex {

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
    const char* rule;  // the rule it implements
};

// Later edges override earlier ones for the same state and class.
// clang-format off
constexpr Edge edges[] = {
    {START, all_classes, S_OTHER, "any other byte is a token of its own"},
    {START, bit(C_DOLLAR), S_DOLLAR, "a dollar"},
    {START, bit(C_LBRK), S_LBRK, "an opening bracket"},
    {START, bit(C_RBRK), S_RBRK, "a closing bracket"},
    {START, bit(C_LBRACE), S_LBRACE, "an opening brace"},
    {START, bit(C_RBRACE), S_RBRACE, "a closing brace"},
    {START, bit(C_CARET), S_UP, "a superscript"},
    {START, bit(C_UNDER), S_DOWN, "a subscript"},
    {START, letters, S_LETTER, "a letter"},
    {START, bit(C_LF), S_NEWLINE, "a line feed"},
    {START, bit(C_CR), S_CR, "a carriage return, dropped"},
    {START, bit(C_SP), S_SPACE, "a blank"},
    {START, bit(C_HASH), S_HASH, "a hash alone"},
    {S_HASH, bit(C_DIGIT) | bit(C_HASH), S_OTHER2, "a parameter: hash and digit, or two hashes"},
    {START, bit(C_BAR), S_BAR, "a bar alone"},
    {S_BAR, bit(C_s), S_BAR_S, "the index entry |see"},
    {S_BAR_S, bit(C_e), S_BAR_SE, "the index entry |see"},
    {S_BAR_SE, bit(C_e), S_OTHER2, "the index entry |see"},
    {START, bit(C_PCT), S_PCT, "a comment: its percent sign"},
    {S_PCT, all_classes & ~bit(C_LF), S_PCT_BODY, "a comment: its text"},
    {S_PCT_BODY, all_classes & ~bit(C_LF), S_PCT_BODY, "a comment: its text"},
    {S_PCT, bit(C_LF), S_COMMENT, "a comment: its line feed"},
    {S_PCT_BODY, bit(C_LF), S_COMMENT, "a comment: its line feed"},
    {S_COMMENT, blank_tab, S_COMMENT, "a comment: the blanks and tabs that begin the next line"},
    {START, bit(C_BSL), S_BS, "a backslash begins a command"},
    {S_BS, bit(C_LPAR), S_OSM, "inline math opens"},
    {S_BS, bit(C_RPAR), S_CSM, "inline math closes"},
    {S_BS, bit(C_LBRK), S_OLM, "display math opens"},
    {S_BS, bit(C_RBRK), S_CLM, "display math closes"},
    {S_BS, bit(C_ACC) | bit(C_CARET), S_ACCENT, "an accent command"},
    {S_BS, bit(C_PCT) | control_symbols, S_OTHER2, "a control symbol"},
    {S_BS, bit(C_AT), S_BS_AT, "a backslash and an at sign"},
    {S_BS_AT, letters, S_AT_WORD, "a command name with an at sign"},
    {S_AT_WORD, letters, S_AT_WORD, "a command name with an at sign"},
    {S_AT_WORD, bit(C_STAR), S_STAR, "a starred form"},
    {S_BS, letters, S_WORD, "a control word"},
    {S_WORD, letters, S_WORD, "a control word"},
    {S_WORD, bit(C_STAR), S_STAR, "a starred form"},
    {S_BS, bit(C_b), S_b, "a begin token or a control word"},
    {S_b, letters, S_WORD, "a control word"},
    {S_b, bit(C_STAR), S_STAR, "a starred form"},
    {S_b, bit(C_e), S_be, "a begin token or a control word"},
    {S_be, letters, S_WORD, "a control word"},
    {S_be, bit(C_STAR), S_STAR, "a starred form"},
    {S_be, bit(C_g), S_beg, "a begin token or a control word"},
    {S_beg, letters, S_WORD, "a control word"},
    {S_beg, bit(C_STAR), S_STAR, "a starred form"},
    {S_beg, bit(C_i), S_begi, "a begin token or a control word"},
    {S_begi, letters, S_WORD, "a control word"},
    {S_begi, bit(C_STAR), S_STAR, "a starred form"},
    {S_begi, bit(C_n), S_begin, "a begin token or a control word"},
    {S_begin, letters, S_WORD, "a control word"},
    {S_begin, bit(C_STAR), S_STAR, "a starred form"},
    {S_begin, blank_tab, S_B_WS, "a begin token: blanks and tabs before its brace"},
    {S_B_WS, blank_tab, S_B_WS, "a begin token: blanks and tabs before its brace"},
    {S_begin, bit(C_LBRACE), S_B_OPEN, "a begin token: its brace"},
    {S_B_WS, bit(C_LBRACE), S_B_OPEN, "a begin token: its brace"},
    {S_B_OPEN, name_bytes, S_B_NAME, "a begin token: the environment's name"},
    {S_B_NAME, name_bytes, S_B_NAME, "a begin token: the environment's name"},
    {S_B_NAME, bit(C_RBRACE), S_BEGINENV, "a begin token: its closing brace"},
    {S_BS, bit(C_e), S_e, "an end token or a control word"},
    {S_e, letters, S_WORD, "a control word"},
    {S_e, bit(C_STAR), S_STAR, "a starred form"},
    {S_e, bit(C_n), S_en, "an end token or a control word"},
    {S_en, letters, S_WORD, "a control word"},
    {S_en, bit(C_STAR), S_STAR, "a starred form"},
    {S_en, bit(C_d), S_end, "an end token or a control word"},
    {S_end, letters, S_WORD, "a control word"},
    {S_end, bit(C_STAR), S_STAR, "a starred form"},
    {S_end, blank_tab, S_E_WS, "an end token: blanks and tabs before its brace"},
    {S_E_WS, blank_tab, S_E_WS, "an end token: blanks and tabs before its brace"},
    {S_end, bit(C_LBRACE), S_E_OPEN, "an end token: its brace"},
    {S_E_WS, bit(C_LBRACE), S_E_OPEN, "an end token: its brace"},
    {S_E_OPEN, name_bytes, S_E_NAME, "an end token: the environment's name"},
    {S_E_NAME, name_bytes, S_E_NAME, "an end token: the environment's name"},
    {S_E_NAME, bit(C_RBRACE), S_ENDENV, "an end token: its closing brace"},
    // \v takes no "*"; \ve and \ver are no control words; nothing that
    // begins with \verb is one: it is the \verb handling
    {S_BS, bit(C_v), S_v, "verbatim text or a control word"},
    {S_v, letters, S_WORD, "a control word"},
    {S_v, bit(C_e), S_ve, "verbatim text or a control word"},
    {S_ve, letters, S_WORD, "a control word"},
    {S_ve, bit(C_r), S_ver, "verbatim text or a control word"},
    {S_ver, letters, S_WORD, "a control word"},
    {S_ver, bit(C_b), S_verb, "verbatim text"},
    {S_verb, all_classes, S_VERBOPEN, "verbatim text: its delimiter"},
    {S_verb, blank_tab | bit(C_LF), S_VERBSP, "verbatim text: a blank where its delimiter belongs"},
    {S_verb, bit(C_STAR), S_verbstar, "verbatim text, starred"},
    {S_verbstar, all_classes, S_VERBOPEN, "verbatim text: its delimiter"},
    {S_verbstar, blank_tab | bit(C_LF), S_VERBSP, "verbatim text: a blank where its delimiter belongs"},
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

// Every edge names its rule.
static_assert([] {
    for (const Edge& e : edges)
        if (e.rule == nullptr || e.rule[0] == '\0') return false;
    return true;
}());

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

// What the scanner makes of a backslash and the byte behind it: an Other token of
// two bytes (such as a forced line break or a thin space), an accent command
// of two bytes, the start of a control word, or a token of rules of its own
// (math switches, \@, \verb, an error).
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

}  // namespace zorvet::lex
