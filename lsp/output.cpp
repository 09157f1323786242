#include "lsp/output.hpp"

namespace zorvet {

namespace {

// A finding line is as long as its message with a token of at most 256
// characters (six times that escaped in JSON, and its bytes again in
// hexadecimal); much longer ones are no finding.
constexpr size_t max_line = 65536;
constexpr size_t max_stray_shown = 200;

constexpr std::string_view finding_prefix = "standard input:";
constexpr std::string_view json_prefix = R"({"file":"standard input","line":)";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "standard input:N: ...": the shape of every finding (and of the internal
// error) of the one file a check reads.
bool is_finding(std::string_view line) {
    if (line.substr(0, finding_prefix.size()) != finding_prefix) return false;
    line.remove_prefix(finding_prefix.size());
    size_t digits = 0;
    while (digits < line.size() && is_digit(line[digits])) ++digits;
    return digits > 0 && line.substr(digits, 2) == ": ";
}

// "There is 1 error in total", "There are N errors in total".
bool is_total(std::string_view line) {
    for (std::string_view head : {"There is ", "There are "}) {
        if (line.substr(0, head.size()) != head) continue;
        std::string_view rest = line.substr(head.size());
        size_t digits = 0;
        while (digits < rest.size() && is_digit(rest[digits])) ++digits;
        rest.remove_prefix(digits);
        return digits > 0 && (rest == " error in total" || rest == " errors in total");
    }
    return false;
}

void keep(OutputReader& r, std::string_view line) {
    if (++r.findings <= r.max_findings + 1) {
        r.kept.append(line);
        r.kept += '\n';
        r.after_kept = true;
    }
}

void take_stray(OutputReader& r, std::string_view line) {
    if (r.stray.empty()) r.stray = line.substr(0, max_stray_shown);
    r.has_stray = true;
}

// zorvet-json writes an object a finding; an internal error is the
// checker's own line (after an empty one), not its finding.
void take_json_line(OutputReader& r, std::string_view line, bool too_long) {
    if (too_long) return take_stray(r, line);
    if (line.substr(0, json_prefix.size()) == json_prefix && line.back() == '}')
        return keep(r, line);
    if (!line.empty() && !is_finding(line)) take_stray(r, line);
}

void take_line(OutputReader& r, std::string_view line, bool too_long) {
    if (r.json) return take_json_line(r, line, too_long);
    const bool after_kept = r.after_kept;
    r.after_kept = false;
    if (!too_long && line.empty()) {
        // After a finding whose token is a line feed: reading it back needs it.
        if (after_kept) r.kept += '\n';
        return;
    }
    if (!too_long && is_finding(line)) return keep(r, line);
    if (!too_long && is_total(line)) {
        r.total = true;
        return;
    }
    take_stray(r, line);
}

}  // namespace

void read_output(OutputReader& r, std::string_view bytes) {
    while (!bytes.empty()) {
        size_t nl = bytes.find('\n');
        std::string_view piece = bytes.substr(0, nl);
        if (!r.line_too_long) {
            size_t room = max_line - r.line.size();
            if (piece.size() > room) {
                r.line.append(piece.substr(0, room));
                r.line_too_long = true;
            } else {
                r.line.append(piece);
            }
        }
        if (nl == std::string_view::npos) return;
        take_line(r, r.line, r.line_too_long);
        r.line.clear();
        r.line_too_long = false;
        bytes.remove_prefix(nl + 1);
    }
}

void end_output(OutputReader& r) {
    if (!r.line.empty() || r.line_too_long) take_line(r, r.line, r.line_too_long);
    r.line.clear();
    r.line_too_long = false;
}

}  // namespace zorvet
