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

#include "companion/process.hpp"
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
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + "zorvet";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "zorvet";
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

std::string current_folder() {
    std::vector<char> buf(PATH_MAX);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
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
    run.folder = current_folder();
    if (run.folder.empty()) {
        std::fprintf(stderr, "zorvet-sarif: cannot tell the current folder: %s\n",
                     std::strerror(errno));
        return 2;
    }

    zorvet::RunPlan plan = zorvet::plan_runs(args);
    std::optional<std::string> input;
    for (const zorvet::FileRun& file : plan.files)
        if (file.standard_input) input = read_all_of_stdin();
    std::vector<zorvet::ChildResult> results = run_all(checker(), plan, std::move(input));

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

int main(int argc, char** argv) {
    try {
        return run_sarif(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvet-sarif: %s\n", e.what());
        return 2;
    }
}
