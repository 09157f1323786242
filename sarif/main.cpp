// zorvet-sarif: runs the checker with the same options in the same folder,
// once for each file, and writes the findings as one SARIF 2.1.0 log to
// standard output; the exit status is the worst of the runs.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "companion/paths.hpp"
#include "companion/process.hpp"
#include "companion/system.hpp"
#include "sarif/sarif_log.hpp"

namespace {

constexpr const char* usage =
    "Usage: zorvet-sarif [options] [file ...]\n"
    "Runs zorvet with these options on each file in a run of its own and\n"
    "writes the findings to standard output as one SARIF 2.1.0 log; the exit\n"
    "status is the worst of zorvet's.\n"
    "The options are zorvet's (see zorvet(1)).\n";

// The checker installed beside this program, else the one on PATH.
std::string checker() {
    std::string folder = zorvet::own_folder();
    if (!folder.empty()) {
        std::string path =
            (folder == "/" ? "" : folder) + (zorvet::windows_paths ? "/zorvet.exe" : "/zorvet");
        if (zorvet::is_runnable(path)) return path;
    }
    return "zorvet";
}

// zorvet-json beside this program, which gives each finding's columns as
// well; none there: the checker, and results with lines only.
std::string json_program() {
    std::string folder = zorvet::own_folder();
    if (folder.empty()) return "";
    std::string path = (folder == "/" ? "" : folder) +
                       (zorvet::windows_paths ? "/zorvet-json.exe" : "/zorvet-json");
    return zorvet::is_runnable(path) ? path : "";
}

std::string read_all_of_stdin() {
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t r = read(0, buf, sizeof buf);
        if (r > 0) {
            data.append(buf, static_cast<size_t>(r));
        } else if (r == 0 || errno != EINTR) {
            return data;
        }
    }
}

// Runs the checker once for each file, several at a time when there are
// many; the results are in the order of the files. Standard input goes to
// the first run that reads it; a later "-" finds it at its end, as in one
// run of the checker.
std::vector<zorvet::ChildResult> run_all(const std::string& program, const zorvet::RunPlan& plan,
                                         std::optional<std::string> input) {
    std::vector<zorvet::ChildRequest> requests;
    for (const zorvet::FileRun& file : plan.files) {
        zorvet::ChildRequest request;
        request.argv.push_back(program);
        request.argv.insert(request.argv.end(), plan.options.begin(), plan.options.end());
        request.argv.push_back(zorvet::run_argument(file));
        if (file.standard_input) {
            request.input = input ? std::move(*input) : std::string();
            input = std::string();
        }
        requests.push_back(std::move(request));
    }
    std::vector<zorvet::ChildResult> results(requests.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < requests.size(); i = next++)
            results[i] = zorvet::run_child(requests[i]);
    };
    size_t workers =
        std::min<size_t>(requests.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return results;
}

}  // namespace

namespace {

int run_sarif(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The checker takes no "--" options, so these two are never its own.
    if (!args.empty() && args[0] == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("zorvet-sarif %s\n", ZORVET_VERSION);
        return 0;
    }

    zorvet::CheckerRun run;
    run.args = args;
    // In the system's own form: the file names given are read against it.
    run.folder = zorvet::native_path(zorvet::current_folder());
    if (run.folder.empty()) {
        std::fprintf(stderr, "zorvet-sarif: cannot tell the current folder: %s\n",
                     std::strerror(errno));
        return 2;
    }

    zorvet::RunPlan plan = zorvet::plan_runs(args);
    std::optional<std::string> input;
    for (const zorvet::FileRun& file : plan.files)
        if (file.standard_input) input = read_all_of_stdin();
    const std::string with_columns = json_program();
    run.json_lines = !with_columns.empty();
    std::vector<zorvet::ChildResult> results =
        run_all(run.json_lines ? with_columns : checker(), plan, std::move(input));

    for (size_t i = 0; i < results.size(); ++i) {
        const zorvet::ChildResult& child = results[i];
        if (child.not_started) {
            std::fprintf(stderr, "zorvet-sarif: %s\n", child.error.c_str());
            return 127;
        }
        if (child.status < 0) {
            // No log: the findings of a run cut short would look like a full one.
            std::fprintf(stderr, "zorvet-sarif: zorvet ended by signal %d on %s\n", child.signal,
                         plan.files[i].printed.c_str());
            return 128 + child.signal;
        }
    }
    for (size_t i = 0; i < results.size(); ++i) {
        // The checker's own reports stay in sight, in a CI log for instance.
        std::fwrite(results[i].err.data(), 1, results[i].err.size(), stderr);
        plan.files[i].status = results[i].status;
        plan.files[i].out = std::move(results[i].out);
        plan.files[i].err = std::move(results[i].err);
    }
    run.files = std::move(plan.files);

    // Bytes that are not UTF-8 (a Latin-1 token in a "bad token" finding,
    // a file name) become U+FFFD: a SARIF log is UTF-8 text.
    std::string log = zorvet::sarif_log(run, ZORVET_VERSION)
                          .dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    log += '\n';
    if (std::fwrite(log.data(), 1, log.size(), stdout) != log.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zorvet-sarif: cannot write standard output: %s\n",
                     std::strerror(errno));
        return 2;
    }
    return zorvet::worst_status(run.files);
}

}  // namespace

#ifdef _WIN32
// The arguments as UTF-16, whatever the console's code page, passed on as
// UTF-8 (the checker is started with them as UTF-16 again).
int wmain(int argc, wchar_t** wargv);
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(zorvet::utf8_of(wargv[i]));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    zorvet::prepare_protocol_streams();  // the log is written as it is, LF line ends
    try {
        return run_sarif(argc, argv.data());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvet-sarif: %s\n", e.what());
        return 2;
    }
}
#else
int main(int argc, char** argv) {
    zorvet::prepare_protocol_streams();
    try {
        return run_sarif(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvet-sarif: %s\n", e.what());
        return 2;
    }
}
#endif
