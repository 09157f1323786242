// The checker's standard output, read as it comes: the first findings are
// kept for the editor, the rest is only looked at, so that no amount of
// output grows the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvet {

struct OutputReader {
    // The output of zorvet-json, one JSON object a finding and no total
    // line, else the checker's own lines.
    bool json = false;
    size_t max_findings = 1000;  // finding lines kept; one more tells that there are more
    std::string kept;            // the kept finding lines, each with its line feed
    size_t findings = 0;         // finding lines in all
    bool total = false;          // the total line came (never for JSON)
    bool has_stray = false;      // a line came that the checker does not print
    std::string stray;           // the first such line, cut short
    // The line being read, up to a length no line of the checker reaches.
    std::string line;
    bool line_too_long = false;
    bool after_kept = false;  // the last line was a kept finding
};

// Takes the next bytes of the output.
void read_output(OutputReader& r, std::string_view bytes);

// Takes a last line that has no line feed.
void end_output(OutputReader& r);

}  // namespace zorvet
