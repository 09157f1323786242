// The SARIF 2.1.0 log of one checker run: its findings as results, its
// standard-error lines as tool execution notifications, and a rule for each
// message of the table.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zorvet {

// An artifact's location: a URI relative to the base %SRCROOT% when
// relative is set, else an absolute "file:" URI, or "stdin" with no base.
struct ArtifactUri {
    std::string uri;
    bool relative = false;
};

// Percent-encodes every byte of a path but the unreserved ones and "/".
std::string percent_encode_path(std::string_view path);

// The "file:" URI of an absolute path; a folder's ends in "/".
std::string file_uri(std::string_view absolute_path, bool folder);

// Where the checker's file name lies: relative to folder (the absolute
// current folder) when inside it, absolute otherwise.
ArtifactUri artifact_uri(std::string_view name, std::string_view folder);

// The file names in the checker's output for these arguments, as the checker
// reads its command line: "standard input" for "-" and for no file at all.
std::vector<std::string> checked_names(const std::vector<std::string>& args);

// One finished run of the checker.
struct CheckerRun {
    std::vector<std::string> args;  // the arguments after the program name
    std::string folder;             // the absolute folder it ran in
    int status = 0;                 // its exit status
    std::string out, err;           // its standard output and standard error
};

nlohmann::json sarif_log(const CheckerRun& run, std::string_view version);

}  // namespace zorvet
