// Reading the checker's output back: its finding lines on standard output
// and the info-file faults on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "companion/messages.hpp"

namespace zorvet {

struct Finding {
    size_t file = 0;                   // index into the names the output was read with
    long long line = 0;                // as printed (1-based; 0 for some info-file faults)
    std::string type;                  // "Warning", "Error", or empty for an untyped report
    std::string text;                  // the message, its token's text included
    const Message* message = nullptr;  // nullptr only for a line of no known message
};

// The findings in stdout of one run over the files called names, in the
// order the program printed them ("standard input" is the name of standard
// input). A message whose token text is a line feed ends with "\n" here,
// the empty line after it taken into it; the total line is left out.
std::vector<Finding> parse_findings(std::string_view out, const std::vector<std::string>& names);

// A finding of zorvet-json, with the bytes [offset, offset + length) of the
// checked bytes that it lies on and its UTF-16 columns on its line, from 1
// (offset -1 and columns 0 for a finding of no place).
struct PlacedFinding {
    Finding finding;
    long long offset = -1, length = 0;
    long long column16 = 0, end_column16 = 0;
};

// One object of zorvet-json; false when the line is none.
bool parse_placed_finding(std::string_view line, PlacedFinding& p);

// The findings in the JSON lines of zorvet-json; false, with the first line
// that is none of its objects in bad, when one is not.
bool parse_placed_findings(std::string_view lines, std::vector<PlacedFinding>& out,
                           std::string& bad);

// The info-file faults in stderr, ".zorvet:LINE: MESSAGE in info file"; the
// info file is read again for each input file, so faults repeat: each one is
// kept once. Their file index is 0.
std::vector<Finding> parse_info_faults(std::string_view err);

// The lines of a text, without their line ends.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace zorvet
