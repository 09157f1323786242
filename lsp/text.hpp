// Positions in a checked text: its lines, the columns of the protocol (kept
// as UTF-16 code units, told in the encoding the client chose), and the
// environment that encloses a place.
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

// The units that the protocol's columns count, as the client and the
// server agree at initialize: UTF-16 unless both take another.
enum class Encoding { utf8, utf16, utf32 };

// The columns of the first bytes of line, and the byte offset of a column
// (clamped to the line; a column inside a character stands for its start).
// Broken bytes count as one unit in each encoding.
size_t columns(std::string_view line, size_t bytes, Encoding e);
size_t byte_at(std::string_view line, size_t cols, Encoding e);

// The columns of ever later places of one line, counted in one walk from
// where the last one stopped: many findings on a line of megabytes cost
// one pass over it. Each answer is that of columns (or from_utf16) for
// the same place; a walk takes places of one kind only.
struct LineWalk {
    std::string_view line;
    Encoding encoding = Encoding::utf16;
    size_t at = 0;     // bytes walked
    size_t units = 0;  // their UTF-16 units
    size_t cols = 0;   // their columns in encoding
};

// columns(line, bytes, encoding), for bytes no smaller than the last.
size_t walk_to_byte(LineWalk& w, size_t bytes);

// from_utf16(line, units, encoding), for units no smaller than the last.
size_t walk_to_utf16(LineWalk& w, size_t units);

// A UTF-16 column of line in the client's encoding, and back.
size_t from_utf16(std::string_view line, size_t units, Encoding e);
size_t to_utf16(std::string_view line, size_t cols, Encoding e);

// The name of an encoding in the protocol ("utf-8", "utf-16", "utf-32"),
// and the one a name stands for.
const char* encoding_name(Encoding e);
std::optional<Encoding> encoding_named(std::string_view name);

// The byte offset in text of a position (line, column in e): a line past
// the end is the end of the text, a column past a line's end (before its
// "\r\n" or "\n") is that end.
size_t text_offset(std::string_view text, size_t line, size_t cols, Encoding e);

// Where a place of a text stands: hidden from the checker (in a comment,
// a \verb argument, a verbatim body, or inside a "\begin{...}" or
// "\end{...}" token), or in the body of the innermost environment open
// there, reading "\begin{name}" and "\end{name}" from the start;
// "document" does not count.
struct Place {
    bool hidden = false;
    std::optional<std::string> environment;  // none outside every environment
};

// The places at byte offsets of text, in one reading of it.
std::vector<Place> places_of(std::string_view text, const std::vector<size_t>& offsets);

// The place at line n, byte col, of text.
Place place_of(std::string_view text, size_t line, size_t col);

// The text as valid UTF-8: each byte of an ill-formed sequence becomes the
// character of the same Latin-1 value.
std::string as_utf8(std::string_view bytes);

// The text of bytes read as Latin-1, in UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// Whether bytes read as Latin-1 are exactly text (in UTF-8).
bool reads_as_latin1(std::string_view bytes, std::string_view text);

}  // namespace zorvet
