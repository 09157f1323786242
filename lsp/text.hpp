// Positions in a checked text: its lines, the columns of the protocol (UTF-16
// code units), and the environment that encloses a place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvet {

// Line n (0-based) of text, without its line end; empty past the end.
std::string_view text_line(std::string_view text, size_t n);

// Where each line of text begins, for many lookups of lines in one text.
std::vector<size_t> line_starts(std::string_view text);
std::string_view text_line(std::string_view text, const std::vector<size_t>& starts, size_t n);

// The UTF-16 code units of the first bytes of line. A byte that is not part
// of well-formed UTF-8 counts as one unit, as an editor shows it as one
// character (Latin-1 or a replacement character).
size_t utf16_units(std::string_view line, size_t bytes);

// The byte offset in line that the UTF-16 column stands for (clamped).
size_t byte_offset(std::string_view line, size_t units);

// The name of the innermost environment open at line n, byte col, of text,
// reading "\begin{name}" and "\end{name}" from the start; "document" does not
// count. Comments are passed over.
std::optional<std::string> enclosing_environment(std::string_view text, size_t line, size_t col);

// The text as valid UTF-8: each byte of an ill-formed sequence becomes the
// character of the same Latin-1 value.
std::string as_utf8(std::string_view bytes);

}  // namespace zorvet
