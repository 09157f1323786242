// zorvet-sarif: runs the checker with the same arguments in the same folder
// and writes its findings as one SARIF 2.1.0 log to standard output; the
// exit status is the checker's.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "companion/process.hpp"
#include "sarif/sarif_log.hpp"

namespace {

constexpr const char* usage =
    "Usage: zorvet-sarif [options] [file ...]\n"
    "Runs zorvet with these options and files and writes its findings to\n"
    "standard output as a SARIF 2.1.0 log; the exit status is zorvet's.\n"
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

    zorvet::ChildRequest request;
    request.argv.push_back(checker());
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    bool reads_stdin = false;
    for (const std::string& name : zorvet::checked_names(args))
        if (name == "standard input") reads_stdin = true;
    if (reads_stdin) request.input = read_all_of_stdin();

    zorvet::ChildResult child = zorvet::run_child(request);
    if (child.not_started) {
        std::fprintf(stderr, "zorvet-sarif: %s\n", child.error.c_str());
        return 127;
    }
    if (child.status < 0) {
        // No log: the findings of a run cut short would look like a full one.
        std::fprintf(stderr, "zorvet-sarif: %s ended by signal %d\n", request.argv[0].c_str(),
                     child.signal);
        return 128 + child.signal;
    }
    // The checker's own reports stay in sight, in a CI log for instance.
    std::fwrite(child.err.data(), 1, child.err.size(), stderr);
    run.status = child.status;
    run.out = std::move(child.out);
    run.err = std::move(child.err);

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
    return run.status;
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
