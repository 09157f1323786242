// The checker's findings as the protocol's diagnostics: zero-based lines,
// severities from the type word, the message's id as code, and a range on
// the finding's token: its own place when zorvet-json tells it, else the
// token's text where the line holds it exactly once.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "companion/findings.hpp"
#include "lsp/text.hpp"

namespace zorvet {

struct Diagnostic {
    size_t line = 0;            // zero-based
    size_t start = 0, end = 0;  // UTF-16 columns: start on line, end on end_line
    size_t end_line = 0;        // line, or the next one for the whole of a long line
    int severity = 1;           // 1 error, 2 warning
    std::string code;           // the message's id; empty for an unknown message
    std::string message;        // as printed, in UTF-8, without a trailing line feed
    std::string token;   // the token's text as the checker printed it (its bytes), if it has one
    bool exact = false;  // the range is the finding's own place, as zorvet-json told it
};

// How the bytes checked stand for the text the editor holds: the same
// bytes (UTF-8), or that text read as Latin-1.
enum class Reading { utf8, latin1 };

// Diagnostics of the findings of one check, with ranges on text, the
// editor's text as it was checked.
std::vector<Diagnostic> finding_diagnostics(const std::vector<Finding>& findings,
                                            std::string_view text, Reading reading = Reading::utf8);

// Diagnostics of placed findings, their ranges at their places in checked
// (the bytes the checker read), on text, the editor's text as it was checked.
// A finding of no place has the whole line.
std::vector<Diagnostic> placed_diagnostics(const std::vector<PlacedFinding>& findings,
                                           std::string_view text, std::string_view checked,
                                           Reading reading = Reading::utf8);

// Diagnostics of the info-file faults, on the info file's own text.
std::vector<Diagnostic> info_diagnostics(const std::vector<Finding>& faults, std::string_view text);

nlohmann::json diagnostic_json(const Diagnostic& d);

// The same with columns in the client's encoding, on text, the text their
// ranges are on; for a list, each line of text is found once.
nlohmann::json diagnostic_json(const Diagnostic& d, std::string_view text, Encoding e);
nlohmann::json diagnostics_json(const std::vector<Diagnostic>& list, std::string_view text,
                                Encoding e);

}  // namespace zorvet
