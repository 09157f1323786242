/*
 * Converts between the byte offsets of the text and the UTF-16 columns of the protocol, cuts out
 * lines, and finds the LaTeX environment around a place. The column functions and as_utf8 all step
 * through text with utf8_length, so they agree on what a broken byte is: one character of its own.
 * Nothing is stored between calls, and the returned lines are views into the caller's text, valid
 * only as long as it is.
 */
#include "lsp/text.hpp"

#include <vector>

namespace zorvet {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8_length(std::string_view s, size_t i) {
    // Plain char may be signed, which would make the comparisons with 0x80 and above fail.
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // Continuation bytes, C0 and C1 (always overlong) and F5 upward can start no sequence and get
    // 0.
    size_t n = c >= 0xC2 && c <= 0xDF   ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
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

// "a\nb\n" gives {0, 2, 4}: the last entry may equal the text's size, and stands for the empty
// line after the final newline.
std::vector<size_t> line_starts(std::string_view text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
    return starts;
}

std::string_view text_line(std::string_view text, const std::vector<size_t>& starts, size_t n) {
    // The table must come from this same text; a start beyond its end would make substr throw.
    if (n >= starts.size()) return {};
    std::string_view line = text.substr(starts[n]);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// An offset inside a character counts that whole character.
size_t utf16_units(std::string_view line, size_t bytes) {
    size_t units = 0;
    for (size_t i = 0; i < bytes && i < line.size();) {
        size_t n = utf8_length(line, i);
        units += n == 4 ? 2 : 1;
        i += n == 0 ? 1 : n;
    }
    return units;
}

size_t byte_offset(std::string_view line, size_t units) {
    size_t i = 0;
    for (size_t u = 0; i < line.size();) {
        size_t n = utf8_length(line, i);
        size_t w = n == 4 ? 2 : 1;
        // A column between the two units of an emoji stays in front of it.
        if (u + w > units) break;
        u += w;
        i += n == 0 ? 1 : n;
    }
    return i;
}

std::optional<std::string> enclosing_environment(std::string_view text, size_t line, size_t col) {
    std::vector<std::string> open;
    size_t ln = 0;
    size_t line_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Here col counts bytes. A command that starts before it is still taken whole.
        if (ln == line && i - line_start >= col) break;
        if (ln > line) break;
        char c = text[i];
        if (c == '\n') {
            ++ln;
            line_start = i + 1;
        } else if (c == '%') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '\\' && i + 1 < text.size()) {
            std::string_view rest = text.substr(i + 1);
            bool begin = rest.substr(0, 6) == "begin{", end = rest.substr(0, 4) == "end{";
            if (!begin && !end) {
                ++i;  // "\%" and "\\" are no comment and no command start
                continue;
            }
            size_t name_start = i + 1 + (begin ? 6 : 4);
            size_t close = text.find('}', name_start);
            if (close == std::string_view::npos) break;
            std::string name(text.substr(name_start, close - name_start));
            // Going on just behind the backslash lets the loop meet the newline and keep ln right.
            if (name.find('\n') != std::string::npos) continue;
            if (begin) {
                open.push_back(name);
            } else {
                // Closes the innermost match and whatever was left open inside it: with a, b, c
                // open, \end{b} leaves a. An \end without a match changes nothing.
                for (size_t k = open.size(); k-- > 0;)
                    if (open[k] == name) {
                        open.resize(k);
                        break;
                    }
            }
            i = close;
        }
    }
    while (!open.empty() && open.back() == "document") open.pop_back();
    if (open.empty()) return std::nullopt;
    return open.back();
}

std::string as_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_length(bytes, i);
        if (n > 0) {
            out.append(bytes, i, n);
            i += n;
        } else {
            // Such a byte is read as Latin-1 and becomes two: E9 turns into C3 A9.
            unsigned char c = static_cast<unsigned char>(bytes[i++]);
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace zorvet
