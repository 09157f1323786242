// The checker's findings as the protocol's diagnostics: zero-based lines,
// severities from the type word, the message's id as code, and a range
// narrowed to the token's text where the line holds it exactly once.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "companion/findings.hpp"

namespace zorvet {

struct Diagnostic {
    size_t line = 0;            // zero-based
    size_t start = 0, end = 0;  // UTF-16 columns: start on line, end on end_line
    size_t end_line = 0;        // line, or the next one for the whole of a long line
    int severity = 1;           // 1 error, 2 warning
    std::string code;           // the message's id; empty for an unknown message
    std::string message;        // as printed, in UTF-8, without a trailing line feed
    std::string token;          // the token's text as printed (bytes), when the message has one
};

// Diagnostics of the findings of one check of text (the bytes checked).
std::vector<Diagnostic> finding_diagnostics(const std::vector<Finding>& findings,
                                            std::string_view text);

// Diagnostics of the info-file faults, on the info file's own text.
std::vector<Diagnostic> info_diagnostics(const std::vector<Finding>& faults, std::string_view text);

nlohmann::json diagnostic_json(const Diagnostic& d);

}  // namespace zorvet
