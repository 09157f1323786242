// Token dispatch: feeds the automata, stacks delimiters, tracks the math
// level, checks single tokens, and hands tokens to parameter handling. Its
// rules that the plain run asks too: the verdict on a command token (with
// the cache of verdicts on short ones) and the math level.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/info.hpp"
#include "src/plain_run.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

// Empties the stack, resets the automata and leaves math mode.
void init_process_token();

// Handles the token in `token`.
void process_token();

// The verdict on a command token (control word, control symbol, "\@" name,
// starred form) by the info table's records, as the dispatch takes it: one
// without records of parameters moves the automata as any plain token does
// (but \protect, whose follower the protect check watches: the run ends with
// it), one with a single skipped parameter and no record of other
// parameters comes with its braced group, which the run reads; any other is
// the dispatch's. `blank_ok`: a blank behind it never warns. At least eight
// bytes from `name` may be read.
Plain_Word records_verdict(const char* name, std::size_t length, bool& blank_ok);

// The verdict behind a blank (or a line feed) where blanks behind commands
// warn: a command that the records let pass draws the warning then.
[[gnu::always_inline]] inline Plain_Word verdict_behind(Plain_Word told, bool blank_ok, bool blank,
                                                        bool blank_warns) {
    return told == word_plain && blank && blank_warns && !blank_ok ? word_warns_blank : told;
}

// The verdicts on the commands of up to 16 bytes met last, by their bytes:
// most commands of a document recur, and each is looked up in the table
// once per filling of it. No command holds a NUL, so the zero-padded bytes
// tell its length too; an empty entry matches none.
namespace verdicts {

inline constexpr std::size_t max_cached = 16;

struct Entry {
    std::uint64_t head, tail;  // the first eight bytes and the rest, zero-padded
    Plain_Word told;
    bool blank_ok;
};
extern std::array<Entry, 1024> cache;
// Control symbols by their second byte: 0 not asked yet, 1 without a
// parameter record, 2 with one.
extern std::array<std::uint8_t, 256> symbols;
extern unsigned generation;  // the info table's generation they hold

// Empties both for the info table as it stands.
void forget();

// The bits of a loaded word that its first n bytes (0 to 8) hold.
constexpr std::uint64_t first_bytes_mask(std::size_t n) {
    if (n == 0) return 0;
    if (n >= 8) return ~std::uint64_t{0};
    if constexpr (std::endian::native == std::endian::little)
        return (std::uint64_t{1} << 8 * n) - 1;
    return ~std::uint64_t{0} << (64 - 8 * n);
}
struct Name {
    std::uint64_t head, tail;
};
inline constexpr std::array<Name, max_cached + 1> name_masks = [] {
    std::array<Name, max_cached + 1> t{};
    for (std::size_t n = 0; n <= max_cached; ++n)
        t[n] = {first_bytes_mask(n), first_bytes_mask(n < 8 ? 0 : n - 8)};
    return t;
}();

// The bytes of a command of `length` bytes (at most 16, readable 16 bytes
// from `name`), zero-padded, and its entry.
[[gnu::always_inline]] inline Name name_of(const unsigned char* name, std::size_t length) {
    std::uint64_t head, tail;
    std::memcpy(&head, name, 8);
    std::memcpy(&tail, name + 8, 8);
    return {head & name_masks[length].head, tail & name_masks[length].tail};
}
[[gnu::always_inline]] inline Entry& entry_of(Name n) {
    return cache[((n.head ^ n.tail) * 0x9E3779B97F4A7C15u) >> 54];
}
[[gnu::always_inline]] inline bool names(const Entry& e, Name n) {
    return e.head == n.head && e.tail == n.tail;
}

}  // namespace verdicts

// Makes the cached verdicts fit the info table as it stands.
inline void refresh_command_verdicts() {
    if (verdicts::generation != info_generation()) verdicts::forget();
}

// The cached verdict on the command of `length` bytes (at most 16) at
// `name`, 16 bytes readable, or null where the cache holds none.
[[gnu::always_inline]] inline const verdicts::Entry* cached_verdict(const unsigned char* name,
                                                                    std::size_t length) {
    const verdicts::Name n = verdicts::name_of(name, length);
    const verdicts::Entry& e = verdicts::entry_of(n);
    return verdicts::names(e, n) ? &e : nullptr;
}

// The verdict on the command of `length` bytes (at most 16) at `name`, 16
// bytes readable, told once and cached; `blank` as for verdict_behind.
inline Plain_Word command_verdict(const char* name, std::size_t length, bool blank,
                                  bool blank_warns) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(name);
    const verdicts::Name n = verdicts::name_of(bytes, length);
    verdicts::Entry& e = verdicts::entry_of(n);
    if (!verdicts::names(e, n)) {
        e.head = n.head;
        e.tail = n.tail;
        e.told = records_verdict(name, length, e.blank_ok);
    }
    return verdict_behind(e.told, e.blank_ok, blank, blank_warns);
}

// Does the control symbol at p (its backslash; a blank behind one never
// warns) go as a plain token, with no parameter record?
[[gnu::always_inline]] inline bool symbol_is_plain(const unsigned char* p) {
    std::uint8_t& known = verdicts::symbols[p[1]];
    if (known == 0) [[unlikely]] {
        bool blank_ok = false;
        const Plain_Word told = records_verdict(reinterpret_cast<const char*>(p), 2, blank_ok);
        known = told == word_plain ? 1 : 2;
    }
    return known == 1;
}

// The math level: a "$" in text or in "$" math (with no "$" stretch inside
// other math open) switches between the two.
constexpr int math_level_after_dollar(int level) {
    return level == 0 ? 1 : 0;
}

// The line feeds a "$" or "\(" stretch takes before the one that warns
// about too many of them, counted from the line it opens on.
inline long long math_newline_limit() {
    return static_cast<long long>(max_nls_in_math) + 1;
}

}  // namespace zorvet
