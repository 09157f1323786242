// The SARIF 2.1.0 log of one check, made of one checker run a file: their
// findings as results, their standard-error lines as tool execution
// notifications, and a rule for each message of the table.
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

// One file argument, checked in a run of the checker of its own.
struct FileRun {
    std::string argument;         // as given; "-" for standard input
    bool standard_input = false;  // standard input, not a file of that name
    std::string printed;          // the name the checker's output gives it
    int status = 0;               // the exit status of its run
    std::string out, err;         // the run's standard output and standard error
};

// What the checker is run with, as it reads its command line: the options,
// and a run for each file argument ("-", and no file at all, being
// standard input), in the order given.
struct RunPlan {
    std::vector<std::string> options;
    std::vector<FileRun> files;
};
RunPlan plan_runs(const std::vector<std::string>& args);

// The file argument of a file's run: a name that begins with "-" becomes
// "./NAME", which the checker cannot take for an option.
std::string run_argument(const FileRun& file);

// The worst exit status of the runs, as the status of the whole check.
int worst_status(const std::vector<FileRun>& files);

// The finished runs of one check.
struct CheckerRun {
    std::vector<std::string> args;  // the arguments after the program name
    std::string folder;             // the absolute folder the runs ran in
    std::vector<FileRun> files;     // one run a file, in the order given
    // The runs were zorvet-json's: their output is JSON lines with each
    // finding's columns, which the results then carry.
    bool json_lines = false;
};

nlohmann::json sarif_log(const CheckerRun& run, std::string_view version);

}  // namespace zorvet
