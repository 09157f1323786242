// Finding ranges: the token places of a second scan, cut to the rules of
// each kind, and their columns. Findings may be many on one long line, and
// the lines many: the lines of the file are found in two walks in the order
// of the ranges, without an index of all the lines.
#include "companion/ranges.hpp"

#include <algorithm>
#include <utility>

#include "src/places.hpp"
#include "src/utf8.hpp"

namespace zorvet {
namespace {

unsigned char byte_at(std::string_view bytes, long long i) {
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
}

// Where a UTF-8 character that the byte at offset fails to go on with, or
// cuts into, begins: its lead byte, looked for no further back than from;
// offset itself when no character is left unfinished there.
long long broken_character_before(std::string_view bytes, long long offset, long long from = 0) {
    for (long long k = 1; k <= 3 && offset - k >= from; ++k) {
        const unsigned char c = byte_at(bytes, offset - k);
        if (is_utf8_continuation(c)) continue;
        const long long n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return n > k ? offset - k : offset;
    }
    return offset;
}

// The line feed at or after offset, or the end of the file: the end of the
// line that holds offset.
long long line_feed_from(std::string_view bytes, long long offset) {
    const std::size_t at = bytes.find('\n', static_cast<std::size_t>(offset));
    return at == std::string_view::npos ? static_cast<long long>(bytes.size())
                                        : static_cast<long long>(at);
}

// Keys with the indices of what they belong to, ordered by key and, for
// equal keys, index. Mostly in order already, as warnings are stored in
// token order. All the orderings here are of this one kind, which keeps
// the page's module small.
using Keyed = std::vector<std::pair<long long, std::size_t>>;
void order(Keyed& keyed) {
    if (!std::is_sorted(keyed.begin(), keyed.end())) std::sort(keyed.begin(), keyed.end());
}

}  // namespace

long long utf16_units(std::string_view bytes, long long from, long long to) {
    long long units = 0;
    for (long long i = from; i < to; ++i) {
        const unsigned char c = byte_at(bytes, i);
        const int n = c >= 0xC2 && c <= 0xDF   ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 1;
        int k = 1;
        while (k < n && i + k < to && is_utf8_continuation(byte_at(bytes, i + k))) ++k;
        i += k - 1;  // a cut sequence shows as one U+FFFD
        units += k == n && n == 4 ? 2 : 1;
    }
    return units;
}

std::vector<Finding_Range> find_ranges(std::FILE* stream, std::string_view bytes,
                                       const std::vector<Finding_Token>& findings) {
    std::vector<Finding_Range> ranges(findings.size());
    Keyed keyed;
    keyed.reserve(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i)
        if (findings[i].number > 0) keyed.emplace_back(findings[i].number, i);
    order(keyed);
    std::vector<Token_Place> places;
    for (const auto& [number, i] : keyed)
        if (places.empty() || places.back().number != number) places.push_back({number, -1, -1});
    if (places.empty()) return ranges;
    find_token_places(stream, places.data(), places.size());

    // The token's bytes, which a finding of no token or of a token never
    // scanned lacks.
    const auto size = static_cast<long long>(bytes.size());
    keyed.clear();
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding_Token& f = findings[i];
        if (f.untyped || f.number <= 0) continue;
        const auto it =
            std::lower_bound(places.begin(), places.end(), f.number,
                             [](const Token_Place& p, long long n) { return p.number < n; });
        if (it == places.end() || it->number != f.number || it->offset < 0) continue;
        Finding_Range& r = ranges[i];
        r.placed = true;
        r.start = std::min(it->offset, size);
        r.end = std::min(it->offset + it->length, size);
        keyed.emplace_back(r.start, i);
    }

    // Each kind's rule, in the order of the tokens, so that the search for
    // the end of a line goes over each byte once.
    order(keyed);
    long long line_end = -1;  // the line feed at or after the last start looked at
    const auto end_of_line = [&](long long offset) {
        if (offset > line_end) line_end = line_feed_from(bytes, offset);
        return line_end;
    };
    for (auto& [start, i] : keyed) {
        Finding_Range& r = ranges[i];
        const Finding_Token& f = findings[i];
        if (f.token_type == 0) {
            // The end of the input: an empty range at the end of the last token's line.
            r.start = r.end = end_of_line(r.start);
        } else if (f.byte >= 0) {
            r.start = std::min(r.start + f.byte, size);
            r.end = std::min(r.start + 1, size);
            // The byte that breaks a character begun before it (a Latin-1
            // letter before a blank or a line end): the range is what was
            // begun, where the user sees the fault.
            const long long lead = broken_character_before(bytes, r.start);
            if (lead < r.start) {
                r.end = r.start;
                r.start = lead;
            }
        } else {
            // A range stays on the line where its token begins; one that cuts
            // a UTF-8 character takes the whole character.
            r.end = std::min(r.end, end_of_line(r.start));
            for (int k = 0; k < 3 && r.end < size && is_utf8_continuation(byte_at(bytes, r.end));
                 ++k)
                ++r.end;
        }
        start = r.start;
    }

    // The columns in one walk through the file, in the order of the starts.
    order(keyed);
    long long first = -1, last = -1;  // the line of the walk: its start, its line feed
    long long at = 0, units = 0;      // how far the walk has counted on it
    for (const auto& [start, i] : keyed) {
        Finding_Range& r = ranges[i];
        if (first < 0 || r.start > last) {
            first = r.start;
            while (first > std::max(last, 0LL) && byte_at(bytes, first - 1) != '\n') --first;
            at = first;
            units = 0;
            last = line_feed_from(bytes, first);
        }
        // A start inside a character (a bad byte of it) counts from the
        // character's first byte, so that the walk stays on whole characters.
        // A start that is no continuation byte begins a character of its own,
        // also right after a lead byte whose character was cut short.
        const bool inside = r.start < size && is_utf8_continuation(byte_at(bytes, r.start));
        const long long boundary = inside ? broken_character_before(bytes, r.start, at) : r.start;
        units += utf16_units(bytes, at, boundary);
        at = boundary;
        r.column = r.start - first + 1;
        r.end_column = r.column + (r.end - r.start);
        r.column16 = units + 1;
        r.end_column16 = r.column16 + utf16_units(bytes, r.start, r.end);
    }
    return ranges;
}

}  // namespace zorvet
