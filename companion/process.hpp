// Running the checker as a child process, so that a fault or a hang in one
// run never takes the calling program down.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvet {

struct ChildResult {
    int status = -1;           // exit status, or -1 when it did not exit normally
    int signal = 0;            // the signal that ended it, if one did
    bool timed_out = false;    // killed after the time limit
    bool cancelled = false;    // killed because *cancel became true
    bool not_started = false;  // the program could not be run (see error)
    std::string out, err;      // the streams, as far as they were kept (see ChildRequest)
    bool out_cut = false, err_cut = false;  // more came than was kept
    std::string error;                      // why it could not be run
};

// Takes a stream's bytes as they come, in pieces of any size.
using OutputSink = std::function<void(std::string_view bytes)>;

struct ChildRequest {
    std::vector<std::string> argv;  // argv[0] is the program (a path, or a name looked up on PATH)
    std::string folder;             // working folder; empty for the caller's
    std::optional<std::string> input;  // standard input; /dev/null when empty
    int timeout_ms = 0;                // 0 for none
    const std::atomic<bool>* cancel = nullptr;
    // A stream with a sink goes there and is not kept; one without is kept
    // in the result up to its limit, and the rest is read and dropped.
    OutputSink on_out, on_err;
    size_t max_out = std::numeric_limits<size_t>::max();
    size_t max_err = std::numeric_limits<size_t>::max();
};

// Runs the child to its end and collects both streams. Arguments are
// passed as they are, never through a shell. The child runs in a process
// group of its own: when the time limit or a cancel stops it, or when it
// ends and leaves processes behind, the whole group is killed, so that a
// wrapper's children do not outlive the run.
ChildResult run_child(const ChildRequest& request);

}  // namespace zorvet
