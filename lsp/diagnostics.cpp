#include "lsp/diagnostics.hpp"

#include "lsp/text.hpp"

namespace zorvet {

namespace {

constexpr size_t max_narrowed_line = 10000;

Diagnostic make(const Finding& f, std::string_view text, const std::vector<size_t>& starts,
                int severity, Reading reading) {
    Diagnostic d;
    d.line = f.line > 0 ? static_cast<size_t>(f.line - 1) : 0;
    d.severity = severity;
    std::string shown = f.text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    d.message = reading == Reading::latin1 ? latin1_to_utf8(shown) : as_utf8(shown);
    std::string_view line = text_line(text, starts, d.line);
    d.start = 0;
    d.end_line = d.line;
    // Columns in a line of megabytes (a generated file) would cost more than
    // they are worth: the whole line, up to the start of the next.
    const bool long_line = line.size() > max_narrowed_line;
    if (long_line) {
        d.end_line = d.line + 1;
        d.end = 0;
    } else {
        d.end = utf16_units(line, line.size());
    }
    if (f.message == nullptr) return d;
    d.code = f.message->id;
    std::optional<std::string> token = message_argument(*f.message, f.text);
    if (!token) return d;
    d.token = *token;
    std::string editor_token = reading == Reading::latin1 ? latin1_to_utf8(d.token) : d.token;
    std::string_view needle = editor_token;
    while (!needle.empty() && needle.back() == '\n') needle.remove_suffix(1);
    if (needle.empty() || long_line) return d;
    size_t at = line.find(needle);
    if (at != std::string_view::npos && line.find(needle, at + 1) == std::string_view::npos) {
        d.start = utf16_units(line, at);
        d.end = utf16_units(line, at + needle.size());
    }
    return d;
}

}  // namespace

std::vector<Diagnostic> finding_diagnostics(const std::vector<Finding>& findings,
                                            std::string_view text, Reading reading) {
    std::vector<Diagnostic> out;
    const std::vector<size_t> starts = line_starts(text);
    for (const Finding& f : findings)
        out.push_back(make(f, text, starts, f.type == "Warning" ? 2 : 1, reading));
    return out;
}

std::vector<Diagnostic> info_diagnostics(const std::vector<Finding>& faults,
                                         std::string_view text) {
    std::vector<Diagnostic> out;
    // They count as no error for the checker: warnings here.
    const std::vector<size_t> starts = line_starts(text);
    for (const Finding& f : faults) out.push_back(make(f, text, starts, 2, Reading::utf8));
    return out;
}

namespace {

Diagnostic recounted(Diagnostic d, std::string_view text, const std::vector<size_t>& starts,
                     Encoding e) {
    d.start = from_utf16(text_line(text, starts, d.line), d.start, e);
    d.end = from_utf16(text_line(text, starts, d.end_line), d.end, e);
    return d;
}

}  // namespace

nlohmann::json diagnostic_json(const Diagnostic& d, std::string_view text, Encoding e) {
    if (e == Encoding::utf16) return diagnostic_json(d);
    return diagnostic_json(recounted(d, text, line_starts(text), e));
}

nlohmann::json diagnostics_json(const std::vector<Diagnostic>& list, std::string_view text,
                                Encoding e) {
    nlohmann::json out = nlohmann::json::array();
    if (e == Encoding::utf16) {
        for (const Diagnostic& d : list) out.push_back(diagnostic_json(d));
        return out;
    }
    const std::vector<size_t> starts = line_starts(text);
    for (const Diagnostic& d : list) out.push_back(diagnostic_json(recounted(d, text, starts, e)));
    return out;
}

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
