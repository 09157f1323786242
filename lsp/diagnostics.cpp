/*
 * Turns the checker's findings into LSP diagnostics and writes them as JSON. Both ways of building
 * one start from described(), which fills all but the range. Findings without an offset then go
 * through make(), which searches the line for the token, while placed findings get their range
 * from byte offsets in the checked bytes. Columns are held as UTF-16 units until the JSON step,
 * which recounts them when the client uses another encoding, so that step needs the same text the
 * ranges were made on.
 */
#include "lsp/diagnostics.hpp"

#include <algorithm>

#include "lsp/text.hpp"

namespace zorvet {

namespace {

constexpr size_t max_narrowed_line = 10000;

// The finding's line, severity, message, code and token; no range yet.
Diagnostic described(const Finding& f, int severity, Reading reading) {
    Diagnostic d;
    d.line = f.line > 0 ? static_cast<size_t>(f.line - 1) : 0;
    d.end_line = d.line;
    d.severity = severity;
    std::string shown = f.text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    d.message = reading == Reading::latin1 ? latin1_to_utf8(shown) : as_utf8(shown);
    // Without a known message there is neither code nor token, so make() leaves such a finding on
    // its whole line.
    if (f.message == nullptr) return d;
    d.code = f.message->id;
    if (std::optional<std::string> token = message_argument(*f.message, f.text)) d.token = *token;
    return d;
}

// Columns in a line of megabytes (a generated file) would cost more than
// they are worth: the whole line, up to the start of the next.
bool is_long(std::string_view line) {
    return line.size() > max_narrowed_line;
}

// Needs d.line set. A long line ends at column 0 of the next one, which spares counting its units.
void whole_line(Diagnostic& d, std::string_view line) {
    d.start = 0;
    d.end_line = d.line;
    if (is_long(line)) {
        d.end_line = d.line + 1;
        d.end = 0;
    } else {
        d.end = utf16_units(line, line.size());
    }
}

// Sets the whole line first, so each early return leaves a valid range; only a token found exactly
// once narrows it.
Diagnostic make(const Finding& f, std::string_view text, const std::vector<size_t>& starts,
                int severity, Reading reading) {
    Diagnostic d = described(f, severity, reading);
    std::string_view line = text_line(text, starts, d.line);
    whole_line(d, line);
    if (d.token.empty()) return d;
    // The search runs on the editor's text, so a Latin-1 token is converted first; d.token itself
    // keeps the checker's bytes.
    std::string editor_token = reading == Reading::latin1 ? latin1_to_utf8(d.token) : d.token;
    std::string_view needle = editor_token;
    while (!needle.empty() && needle.back() == '\n') needle.remove_suffix(1);
    if (needle.empty() || is_long(line)) return d;
    size_t at = line.find(needle);
    // The second search starts one byte on, so overlapping matches count too: "aa" in "aaa" is
    // found at 0 and 1, and the whole line stays.
    if (at != std::string_view::npos && line.find(needle, at + 1) == std::string_view::npos) {
        d.start = utf16_units(line, at);
        d.end = utf16_units(line, at + needle.size());
    }
    return d;
}

// Any type other than the exact word "Warning" counts as an error.
int severity_of(const Finding& f) {
    return f.type == "Warning" ? 2 : 1;
}

}  // namespace

std::vector<Diagnostic> placed_diagnostics(const std::vector<PlacedFinding>& findings,
                                           std::string_view text, std::string_view checked,
                                           Reading reading) {
    std::vector<Diagnostic> out;
    out.reserve(findings.size());
    const std::vector<size_t> starts = line_starts(text);
    // The starts and ends of the ranges, in the order of their places.
    struct End {
        size_t offset;  // in checked, then in text
        size_t index;
        bool is_end;
    };
    std::vector<End> ends;
    for (const PlacedFinding& p : findings) {
        out.push_back(described(p.finding, severity_of(p.finding), reading));
        Diagnostic& d = out.back();
        const auto size = static_cast<long long>(checked.size());
        // An offset equal to the size is still a place, the end of the file; one outside keeps the
        // finding's own line and leaves exact false.
        if (p.offset < 0 || p.offset > size) {
            whole_line(d, text_line(text, starts, d.line));
            continue;
        }
        d.exact = true;
        const auto start = static_cast<size_t>(p.offset);
        ends.push_back({start, out.size() - 1, false});
        // The length is compared with what remains, not added first, so a huge length cannot
        // overflow; the range is cut at the end of checked.
        ends.push_back(
            {static_cast<size_t>(p.length > size - p.offset ? size : p.offset + p.length),
             out.size() - 1, true});
    }
    // With offsets ascending, the two passes below only move forward, however many findings share
    // a line. The index in each entry leads back to its diagnostic, so out keeps the order of the
    // findings.
    std::stable_sort(ends.begin(), ends.end(),
                     [](const End& a, const End& b) { return a.offset < b.offset; });
    // Read as Latin-1, each byte from 0x80 up is two bytes of the text.
    if (reading == Reading::latin1) {
        // Here at counts bytes of checked and added the extra bytes so far. For the bytes E9 5F,
        // offset 1 becomes 2 in text. Since added never shrinks, the offsets stay sorted.
        size_t at = 0, added = 0;
        for (End& e : ends) {
            for (; at < e.offset && at < checked.size(); ++at)
                added += static_cast<unsigned char>(checked[at]) >= 0x80;
            e.offset += added;
        }
    }
    LineWalk walk;
    // No offset can yield this line number, so the first entry always starts a walk.
    size_t walked_line = starts.size();
    for (const End& e : ends) {
        const size_t offset = std::min(e.offset, text.size());
        const size_t line = static_cast<size_t>(
            std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
        if (line != walked_line) {
            walk = LineWalk{text_line(text, starts, line)};
            walked_line = line;
        }
        const size_t column = walk_to_byte(walk, offset - starts[line]);
        Diagnostic& d = out[e.index];
        (e.is_end ? d.end_line : d.line) = line;
        (e.is_end ? d.end : d.start) = column;
    }
    return out;
}

std::vector<Diagnostic> finding_diagnostics(const std::vector<Finding>& findings,
                                            std::string_view text, Reading reading) {
    std::vector<Diagnostic> out;
    const std::vector<size_t> starts = line_starts(text);
    for (const Finding& f : findings) out.push_back(make(f, text, starts, severity_of(f), reading));
    return out;
}

std::vector<Diagnostic> info_diagnostics(const std::vector<Finding>& faults,
                                         std::string_view text) {
    std::vector<Diagnostic> out;
    // They count as no error for the checker: warnings here.
    const std::vector<size_t> starts = line_starts(text);
    // Severity is fixed at 2 whatever the finding's type says.
    for (const Finding& f : faults) out.push_back(make(f, text, starts, 2, Reading::utf8));
    return out;
}

namespace {

Diagnostic recounted(Diagnostic d, std::string_view text, const std::vector<size_t>& starts,
                     Encoding e) {
    // Start and end are each recounted on their own line, as end_line may differ from line.
    d.start = from_utf16(text_line(text, starts, d.line), d.start, e);
    d.end = from_utf16(text_line(text, starts, d.end_line), d.end, e);
    return d;
}

}  // namespace

nlohmann::json diagnostic_json(const Diagnostic& d, std::string_view text, Encoding e) {
    if (e == Encoding::utf16) return diagnostic_json(d);
    // Finds the line starts anew on each call; for many diagnostics on one text, diagnostics_json
    // does it once.
    return diagnostic_json(recounted(d, text, line_starts(text), e));
}

nlohmann::json diagnostics_json(const std::vector<Diagnostic>& list, std::string_view text,
                                Encoding e) {
    nlohmann::json out = nlohmann::json::array();
    if (e == Encoding::utf16) {
        for (const Diagnostic& d : list) out.push_back(diagnostic_json(d));
        return out;
    }
    // The columns of each line in one walk: a thousand findings may lie on
    // one line of megabytes.
    struct Column {
        size_t line, units, index;
        bool is_end;
    };
    std::vector<Column> cols;
    cols.reserve(2 * list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        cols.push_back({list[i].line, list[i].start, i, false});
        cols.push_back({list[i].end_line, list[i].end, i, true});
    }
    // Puts the columns of one line together and ascending, so that one LineWalk serves them all
    // without going back.
    std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) {
        return std::pair(a.line, a.units) < std::pair(b.line, b.units);
    });
    const std::vector<size_t> starts = line_starts(text);
    std::vector<Diagnostic> told = list;
    LineWalk walk;
    size_t walked_line = 0;
    // Needed because 0 is a real line: walked_line alone could not tell that no walk has begun.
    bool walking = false;
    for (const Column& c : cols) {
        if (!walking || c.line != walked_line) {
            walk = LineWalk{text_line(text, starts, c.line), e};
            walked_line = c.line;
            walking = true;
        }
        (c.is_end ? told[c.index].end : told[c.index].start) = walk_to_utf16(walk, c.units);
    }
    // Written in the order of list, not in the sorted order of the columns.
    for (const Diagnostic& d : told) out.push_back(diagnostic_json(d));
    return out;
}

// Writes the columns as they stand, so they must already be in the client's encoding. The token
// and exact are not sent, and an empty code is left out.
nlohmann::json diagnostic_json(const Diagnostic& d) {
    nlohmann::json j = {
        {"range",
         {{"start", {{"line", d.line}, {"character", d.start}}},
          {"end", {{"line", d.end_line}, {"character", d.end}}}}},
        {"severity", d.severity},
        {"source", "zorvet"},
        {"message", d.message},
    };
    if (!d.code.empty()) j["code"] = d.code;
    return j;
}

}  // namespace zorvet
