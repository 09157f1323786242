/*
 * Turns the checker's printed lines and its JSON lines into Finding records, each linked to its
 * entry in the message table where one matches. A printed line loses its leading name and number,
 * then its type word if it has one, and match_message looks up the text that remains. JSON objects
 * carry these parts as fields, so the text lookup serves there only when the id yields no message.
 * Input is scanned through views and copied into strings as records are filled, so a Finding does
 * not depend on the input buffer.
 */
#include "companion/findings.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zorvet {

namespace {

// "NNN: " at the front of rest: the number, and rest moved past it.
bool take_line_number(std::string_view& rest, long long& number) {
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // Eighteen digits fit in a long long, so the sum below cannot overflow. On false both
    // arguments are unchanged; "12: Warning: x" gives 12 and leaves "Warning: x".
    if (digits == 0 || digits > 18 || rest.substr(digits, 2) != ": ") return false;
    number = 0;
    for (size_t i = 0; i < digits; ++i) number = number * 10 + (rest[i] - '0');
    rest.remove_prefix(digits + 2);
    return true;
}

}  // namespace

// The views point into text and are valid only as long as its bytes. "a\n\nb\n" gives "a", "" and
// "b": a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(0, end));
        // Without a final line feed end + 1 lies past the end, and remove_prefix must not go
        // beyond the size.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::vector<Finding> parse_findings(std::string_view out, const std::vector<std::string>& names) {
    std::vector<Finding> found;
    size_t file = 0;
    // Names are matched at the start of a line against the output itself,
    // not line by line: a file name may hold a line feed.
    size_t at = 0;
    while (at < out.size()) {
        size_t line_end = std::min(out.find('\n', at), out.size());
        Finding f;
        std::string_view rest;
        // Files are reported in the order given: try the current one, then later ones.
        for (size_t k = file; k < names.size(); ++k) {
            const std::string& name = names[k];
            // The strict size test leaves room for the colon, so the index after the name stays in
            // range.
            if (out.size() - at > name.size() && out.compare(at, name.size(), name) == 0 &&
                out[at + name.size()] == ':') {
                size_t from = at + name.size() + 1;
                size_t end = std::min(out.find('\n', from), out.size());
                rest = out.substr(from, end - from);
                if (take_line_number(rest, f.line)) {
                    f.file = file = k;
                    // The line end found first may lie inside a name that holds a line feed; this
                    // one is searched from behind the name.
                    line_end = end;
                    break;
                }
                // Not a number after the name: clear rest, since a non-empty rest marks a finding
                // after the loop.
                rest = {};
            }
        }
        at = line_end + 1;
        if (rest.empty()) continue;
        for (std::string_view type : {"Warning", "Error"}) {
            if (rest.size() > type.size() + 1 && rest.substr(0, type.size()) == type &&
                rest.substr(type.size(), 2) == ": ") {
                f.type = type;
                rest.remove_prefix(type.size() + 2);
                break;
            }
        }
        f.text = rest;
        // A token text that is a line feed: the report goes on over an empty line.
        if (at < out.size() && out[at] == '\n') {
            // Added before match_message runs, so that the format is compared with the complete
            // token text.
            f.text += '\n';
            ++at;
        }
        f.message = match_message(MessageGroup::finding, f.type, f.text);
        found.push_back(std::move(f));
    }
    return found;
}

std::vector<Finding> parse_info_faults(std::string_view err) {
    static constexpr std::string_view prefix = ".zorvet:";
    static constexpr std::string_view suffix = " in info file";
    std::vector<Finding> found;
    for (std::string_view line : split_lines(err)) {
        if (line.substr(0, prefix.size()) != prefix || line.size() < suffix.size() ||
            line.substr(line.size() - suffix.size()) != suffix)
            continue;
        // The lengths cannot underflow: the prefix holds no blank and the suffix starts with one,
        // so the two never overlap. ".zorvet:12: bad in info file" leaves "12: bad".
        std::string_view rest =
            line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
        Finding f;
        if (!take_line_number(rest, f.line)) continue;
        f.text = rest;
        f.message = match_message(MessageGroup::info, "", f.text);
        bool seen = std::any_of(found.begin(), found.end(), [&](const Finding& g) {
            return g.line == f.line && g.text == f.text;
        });
        if (!seen) found.push_back(std::move(f));
    }
    return found;
}

namespace {

// Two digits make one byte, "7b" being 7 * 16 + 11 = 123. An empty string is valid and gives no
// bytes; on false, bytes may be partly filled.
bool from_hex(const std::string& hex, std::string& bytes) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

}  // namespace

bool parse_placed_finding(std::string_view line, PlacedFinding& p) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) return false;
    auto number = [&](const char* key, long long& n) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        n = it->get<long long>();
        return true;
    };
    auto string = [&](const char* key, std::string& s) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return false;
        s = it->get<std::string>();
        return true;
    };
    Finding& f = p.finding;
    if (!number("line", f.line) || f.line < 0 || !string("type", f.type)) return false;
    std::string hex;
    // message_hex takes precedence, and a malformed one rejects the object even if message is
    // present too.
    if (j.contains("message_hex")) {
        if (!string("message_hex", hex) || !from_hex(hex, f.text)) return false;
    } else if (!string("message", f.text)) {
        return false;
    }
    std::string id;
    if (j.contains("id") && !string("id", id)) return false;
    // An id of no message known here is a finding still, told without one.
    if (!id.empty()) f.message = message_by_id(id);
    if (f.message == nullptr) f.message = match_message(MessageGroup::finding, f.type, f.text);
    p.offset = -1;
    p.length = 0;
    // An offset needs a length with it, and neither may be negative; a length without an offset is
    // ignored.
    if (j.contains("offset") && (!number("offset", p.offset) || !number("length", p.length) ||
                                 p.offset < 0 || p.length < 0))
        return false;
    p.column16 = p.end_column16 = 0;
    if (j.contains("column_utf16") &&
        (!number("column_utf16", p.column16) || !number("end_column_utf16", p.end_column16)))
        return false;
    return true;
}

bool parse_placed_findings(std::string_view lines, std::vector<PlacedFinding>& out,
                           std::string& bad) {
    for (std::string_view line : split_lines(lines)) {
        if (line.empty()) continue;
        // A new object for each line starts with a null message, which lets the lookup by text run
        // when no id is given.
        PlacedFinding p;
        if (!parse_placed_finding(line, p)) {
            // Findings of the lines before this one stay in out, which is appended to and not
            // cleared.
            bad = std::string(line.substr(0, 200));
            return false;
        }
        out.push_back(std::move(p));
    }
    return true;
}

}  // namespace zorvet
