// Running the checker as a child process, so that a fault or a hang in one
// run never takes the calling program down.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace zorvet {

struct ChildResult {
    int status = -1;           // exit status, or -1 when it did not exit normally
    int signal = 0;            // the signal that ended it, if one did
    bool timed_out = false;    // killed after the time limit
    bool cancelled = false;    // killed because *cancel became true
    bool not_started = false;  // the program could not be run (see error)
    std::string out, err;
    std::string error;  // why it could not be run
};

struct ChildRequest {
    std::vector<std::string> argv;  // argv[0] is the program (a path, or a name looked up on PATH)
    std::string folder;             // working folder; empty for the caller's
    std::optional<std::string> input;  // standard input; /dev/null when empty
    int timeout_ms = 0;                // 0 for none
    const std::atomic<bool>* cancel = nullptr;
};

// Runs the child to its end and collects both streams. Arguments are
// passed as they are, never through a shell.
ChildResult run_child(const ChildRequest& request);

}  // namespace zorvet
