/*
 * Converts between byte offsets and columns counted in UTF-8 bytes, UTF-16 units or code points,
 * finds the LaTeX environment around given offsets, and turns Latin-1 bytes into UTF-8. The column
 * functions all step through a line by utf8_length and count a malformed byte as one character of
 * one unit, so both directions agree on any input. Nothing is kept between calls except in a
 * LineWalk, which the caller owns and which only moves forward.
 */
#include "lsp/text.hpp"

#include <algorithm>
#include <vector>

namespace zorvet {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8_length(std::string_view s, size_t i) {
    // char may be signed, and bytes from 0x80 up would then compare as negative.
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they get 0,
    // as do stray continuation bytes.
    size_t n = c >= 0xC2 && c <= 0xDF   ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    // Must come before the reads below, which would otherwise run past the end on a sequence cut
    // short.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(i + 1) > 0x9F) return 0;  // surrogate
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(i + 1) > 0x8F) return 0;  // beyond U+10FFFF
    return n;
}

}  // namespace

// Lines count from 0. A missing line and an empty one both give an empty view. The view points
// into text, which must outlive it.
std::string_view text_line(std::string_view text, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// There is at least one entry, even for empty text, and a final newline opens a last empty line:
// "a\n" gives 0 and 2.
std::vector<size_t> line_starts(std::string_view text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
    return starts;
}

// Gives what the overload above gives without scanning from the top; starts must come from this
// same text.
std::string_view text_line(std::string_view text, const std::vector<size_t>& starts, size_t n) {
    if (n >= starts.size()) return {};
    // The start can equal text.size() after a final newline, which substr allows.
    std::string_view line = text.substr(starts[n]);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Counts the characters that begin before bytes, so an offset inside a character counts it whole.
size_t utf16_units(std::string_view line, size_t bytes) {
    size_t units = 0;
    for (size_t i = 0; i < bytes && i < line.size();) {
        size_t n = utf8_length(line, i);
        // Four-byte sequences are the characters above U+FFFF, which take a surrogate pair in
        // UTF-16.
        units += n == 4 ? 2 : 1;
        i += n == 0 ? 1 : n;
    }
    return units;
}

// Gives the last character start that units reaches, or the line's end if units goes beyond. For
// "a", a four-byte character and "b", units 2 falls inside the pair and gives byte 1.
size_t byte_offset(std::string_view line, size_t units) {
    size_t i = 0;
    for (size_t u = 0; i < line.size();) {
        size_t n = utf8_length(line, i);
        size_t w = n == 4 ? 2 : 1;
        if (u + w > units) break;
        u += w;
        i += n == 0 ? 1 : n;
    }
    return i;
}

size_t columns(std::string_view line, size_t bytes, Encoding e) {
    if (e == Encoding::utf16) return utf16_units(line, bytes);
    size_t cols = 0;
    for (size_t i = 0; i < bytes && i < line.size();) {
        size_t n = utf8_length(line, i);
        n = n == 0 ? 1 : n;
        cols += e == Encoding::utf8 ? n : 1;
        i += n;
    }
    return cols;
}

// The reverse of columns, but it rounds down: a column inside a character gives that character's
// start, where columns counts the character whole.
size_t byte_at(std::string_view line, size_t cols, Encoding e) {
    if (e == Encoding::utf16) return byte_offset(line, cols);
    size_t i = 0;
    for (size_t c = 0; i < line.size();) {
        size_t n = utf8_length(line, i);
        n = n == 0 ? 1 : n;
        size_t w = e == Encoding::utf8 ? n : 1;
        if (c + w > cols) break;
        c += w;
        i += n;
    }
    return i;
}

namespace {

// One character's step of a walk: its bytes, UTF-16 units and columns.
struct Step {
    size_t bytes, units, cols;
};

// bytes is at least 1 even at a malformed byte, so a walk cannot stand still.
Step step_at(std::string_view line, size_t i, Encoding e) {
    size_t n = utf8_length(line, i);
    size_t units = n == 4 ? 2 : 1;
    n = n == 0 ? 1 : n;
    size_t cols = e == Encoding::utf8 ? n : e == Encoding::utf32 ? 1 : units;
    return {n, units, cols};
}

}  // namespace

// Continues from where w stopped, so many offsets of one line cost a single pass. They must be
// asked for in rising order: for an earlier byte it returns the columns already reached.
size_t walk_to_byte(LineWalk& w, size_t bytes) {
    while (w.at < bytes && w.at < w.line.size()) {
        Step s = step_at(w.line, w.at, w.encoding);
        w.at += s.bytes;
        w.units += s.units;
        w.cols += s.cols;
    }
    return w.cols;
}

size_t walk_to_utf16(LineWalk& w, size_t units) {
    // The columns are the units themselves here: w does not move and a value beyond the line is
    // not cut.
    if (w.encoding == Encoding::utf16) return units;
    while (w.at < w.line.size()) {
        Step s = step_at(w.line, w.at, w.encoding);
        // Stops before a pair that units would split.
        if (w.units + s.units > units) break;
        w.at += s.bytes;
        w.units += s.units;
        w.cols += s.cols;
    }
    return w.cols;
}

size_t from_utf16(std::string_view line, size_t units, Encoding e) {
    if (e == Encoding::utf16 || units == 0) return units;
    return columns(line, byte_offset(line, units), e);
}

// For UTF-8, column 5 after "a" and a four-byte character is byte 5, which is 3 units.
size_t to_utf16(std::string_view line, size_t cols, Encoding e) {
    if (e == Encoding::utf16 || cols == 0) return cols;
    return utf16_units(line, byte_at(line, cols, e));
}

const char* encoding_name(Encoding e) {
    return e == Encoding::utf8 ? "utf-8" : e == Encoding::utf32 ? "utf-32" : "utf-16";
}

std::optional<Encoding> encoding_named(std::string_view name) {
    if (name == "utf-8") return Encoding::utf8;
    if (name == "utf-16") return Encoding::utf16;
    if (name == "utf-32") return Encoding::utf32;
    return std::nullopt;
}

size_t text_offset(std::string_view text, size_t line, size_t cols, Encoding e) {
    size_t start = 0;
    for (size_t i = 0; i < line; ++i) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return text.size();
        start = nl + 1;
    }
    size_t end = text.find('\n', start);
    std::string_view l = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return start + byte_at(l, cols, e);
}

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_verbatim(std::string_view name) {
    return name == "verbatim" || name == "verbatim*";
}

}  // namespace

// Sorts indices instead of the offsets, so one pass over the text serves them all while the
// results keep the caller's order. Offsets inside comments, verbatim text and \begin or \end
// commands come back hidden, with no environment.
std::vector<Place> places_of(std::string_view text, const std::vector<size_t>& offsets) {
    std::vector<size_t> order(offsets.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
    std::vector<Place> places(offsets.size());
    std::vector<std::string> open;
    size_t next = 0;
    // The places before upto: hidden, or in the environments open now.
    auto settle = [&](size_t upto, bool hidden) {
        // next only grows, so the first settle that passes an offset decides it. Each construct
        // must be settled before the scan moves beyond it.
        for (; next < order.size() && offsets[order[next]] < upto; ++next) {
            Place& p = places[order[next]];
            p.hidden = hidden;
            if (hidden) continue;
            // The document environment is skipped: with document and itemize open the result is
            // itemize, with document alone it stays empty.
            size_t k = open.size();
            while (k > 0 && open[k - 1] == "document") --k;
            if (k > 0) p.environment = open[k - 1];
        }
    };
    auto line_end = [&](size_t from) {
        size_t nl = text.find('\n', from);
        return nl == std::string_view::npos ? text.size() : nl;
    };
    for (size_t i = 0; i < text.size() && next < order.size(); ++i) {
        settle(i, false);
        if (text[i] == '%') {
            // A comment, to the end of its line.
            i = line_end(i);
            // Hides everything from the percent sign up to the newline, which is not hidden
            // itself.
            settle(i, true);
            continue;
        }
        if (text[i] != '\\' || i + 1 >= text.size()) continue;
        std::string_view rest = text.substr(i + 1);
        // A letter after "verb" makes it another, longer command name.
        if (rest.substr(0, 4) == "verb" && (rest.size() == 4 || !is_letter(rest[4]))) {
            // \verb|...| or \verb*|...|: its argument ends at the delimiter or the line end.
            size_t d = i + 5;
            if (d < text.size() && text[d] == '*') ++d;
            if (d >= text.size() || text[d] == '\n') continue;
            size_t close = text.find(text[d], d + 1);
            i = std::min(close == std::string_view::npos ? text.size() : close, line_end(d));
            settle(i + 1, true);
            continue;
        }
        bool begin = rest.substr(0, 6) == "begin{", end = rest.substr(0, 4) == "end{";
        if (!begin && !end) {
            // The loop's own step then passes the character after the backslash.
            ++i;  // "\%" and "\\" are no comment and no command start
            continue;
        }
        size_t name_start = i + 1 + (begin ? 6 : 4);
        size_t close = text.find('}', name_start);
        // Without a closing brace the scan ends, and the last settle places what remains.
        if (close == std::string_view::npos) break;
        std::string name(text.substr(name_start, close - name_start));
        if (name.find('\n') != std::string::npos) continue;
        i = close;
        settle(i + 1, true);
        if (end) {
            // Looks from the innermost outwards and also closes whatever was opened inside: with
            // document, itemize and center open, \end{itemize} leaves document. An \end that
            // matches nothing changes nothing.
            for (size_t k = open.size(); k-- > 0;)
                if (open[k] == name) {
                    open.resize(k);
                    break;
                }
        } else if (is_verbatim(name)) {
            // Its body is read by nobody, up to its end.
            std::string closing = "\\end{" + name + "}";
            // Stops on the closing brace, since the loop adds one. The name is never pushed, as
            // its end is passed here too.
            size_t at = text.find(closing, close + 1);
            i = at == std::string_view::npos ? text.size() : at + closing.size() - 1;
            settle(i + 1, true);
        } else {
            open.push_back(name);
        }
    }
    // Takes the offsets left over, including those at or past the end of the text.
    settle(std::string_view::npos, false);
    return places;
}

// col counts bytes and is not held to the line's length; a line past the last gives a default
// Place.
Place place_of(std::string_view text, size_t line, size_t col) {
    const std::vector<size_t> starts = line_starts(text);
    if (line >= starts.size()) return {};
    return places_of(text, {starts[line] + col})[0];
}

// Keeps well-formed sequences and reads each other byte as Latin-1.
std::string as_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_length(bytes, i);
        if (n > 0) {
            out.append(bytes, i, n);
            i += n;
        } else {
            // A byte that gets here is 0x80 or above, so two bytes always fit it: E9 becomes C3
            // A9.
            unsigned char c = static_cast<unsigned char>(bytes[i++]);
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Unlike as_utf8, converts every high byte, even in well-formed UTF-8: C3 A9 becomes C3 83 C2 A9.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// True exactly when text equals latin1_to_utf8(bytes), found without building that string.
bool reads_as_latin1(std::string_view bytes, std::string_view text) {
    size_t j = 0;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            if (j >= text.size() || text[j] != ch) return false;
            ++j;
        } else {
            if (j + 1 >= text.size() || text[j] != static_cast<char>(0xC0 | (c >> 6)) ||
                text[j + 1] != static_cast<char>(0x80 | (c & 0x3F)))
                return false;
            j += 2;
        }
    }
    // Text left over after the last byte is a mismatch too.
    return j == text.size();
}

}  // namespace zorvet
