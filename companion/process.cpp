/*
 * Starts a program with its three standard streams on pipes and collects what it writes. A fourth
 * pipe carries the reason back if the folder or the program cannot be used. The parent feeds input
 * and drains both outputs in one poll loop, so neither side can block the other on a full pipe,
 * then reaps the child and reads the fourth pipe to tell a failed start from a normal end.
 */
#include "companion/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zorvet {

namespace {

// An end that is still -1 was never opened and is skipped, so this also serves when only some of
// the pipes were made.
void close_both(int fd[2]) {
    for (int i = 0; i < 2; ++i)
        if (fd[i] >= 0) close(fd[i]);
}

}  // namespace

ChildResult run_child(const ChildRequest& request) {
    ChildResult result;
    // A child that ends before reading all its input must not end us.
    signal(SIGPIPE, SIG_IGN);
    if (request.argv.empty()) {
        result.not_started = true;
        result.error = "no program to run";
        return result;
    }
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    // The copies made by dup2 do not inherit O_CLOEXEC, so just those survive exec. A successful
    // exec also closes the report pipe, which the parent then sees as end of file.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        pipe2(report, O_CLOEXEC) != 0) {
        result.not_started = true;
        result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close_both(in), close_both(out), close_both(err), close_both(report);
        return result;
    }
    std::vector<char*> argv;
    // Built before fork because the child must not allocate; the pointers refer to the strings in
    // request.
    for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // In the child only async-signal-safe calls until exec.
        int null_in = request.input ? in[0] : open("/dev/null", O_RDONLY);
        if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(127);
        // An ignored signal stays ignored across exec, so the default is restored for the new
        // program.
        signal(SIGPIPE, SIG_DFL);
        const char* stage = "cannot enter folder";
        if (request.folder.empty() || chdir(request.folder.c_str()) == 0) {
            stage = "cannot run";
            execvp(argv[0], argv.data());
        }
        // errno is saved before write can change it. The number goes first, then the stage text,
        // in the order the parent reads them.
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        ignored = write(report[1], stage, std::strlen(stage));
        (void)ignored;
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or its reads would never see end of file.
    close(in[0]), close(out[1]), close(err[1]), close(report[1]);
    if (pid < 0) {
        result.not_started = true;
        result.error = std::string("cannot fork: ") + std::strerror(errno);
        close(in[1]), close(out[0]), close(err[0]), close(report[0]);
        return result;
    }

    std::string_view input = request.input ? std::string_view(*request.input) : std::string_view();
    // Closing at once gives the child an immediate end of input. Otherwise the pipe is made
    // non-blocking, so that a large input cannot hold up the reading of the outputs.
    if (!request.input || input.empty())
        close(in[1]), in[1] = -1;
    else
        fcntl(in[1], F_SETFL, O_NONBLOCK);

    auto start = std::chrono::steady_clock::now();
    int open_outputs = 2;
    char buf[65536];
    while (open_outputs > 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        // Wakes the loop at least about every 50 ms, so that cancel and the time limit are noticed
        // even when the child is silent.
        int wait_ms = 50;
        if (poll(fds, n, wait_ms) < 0 && errno != EINTR) break;
        for (nfds_t k = 0; k < n; ++k) {
            if (fds[k].revents == 0) continue;
            int fd = fds[k].fd;
            if (fd == in[1]) {
                ssize_t w = write(fd, input.data(), input.size());
                if (w > 0) input.remove_prefix(static_cast<size_t>(w));
                // Closing after the last byte tells the child its input has ended; an error or a
                // hang-up means nobody reads it any more.
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || input.empty() ||
                    (fds[k].revents & (POLLERR | POLLHUP)))
                    close(in[1]), in[1] = -1;
                continue;
            }
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) {
                (fd == out[0] ? result.out : result.err).append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(fd);
                (fd == out[0] ? out[0] : err[0]) = -1;
                --open_outputs;
            }
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        bool cancel = request.cancel && request.cancel->load();
        bool late = request.timeout_ms > 0 && elapsed > request.timeout_ms;
        if (cancel || late) {
            // When both hold in the same round, cancel wins and timed_out stays false.
            result.cancelled = cancel;
            result.timed_out = !cancel;
            kill(pid, SIGKILL);
            break;
        }
    }
    if (in[1] >= 0) close(in[1]);
    if (out[0] >= 0) close(out[0]);
    if (err[0] >= 0) close(err[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

    int e = 0;
    char stage[64] = {};
    // A whole int here means the child failed before exec; after a successful start the read
    // returns 0. The buffer is zeroed and read one byte short, so stage stays terminated.
    if (read(report[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
        ssize_t got = read(report[0], stage, sizeof stage - 1);
        (void)got;
        result.not_started = true;
        bool folder = std::strcmp(stage, "cannot enter folder") == 0;
        result.error = std::string(stage) + " " + (folder ? request.folder : request.argv[0]) +
                       ": " + std::strerror(e);
        // The 127 came from the child's own _exit, not from the program, so it is not passed on.
        result.status = -1;
    }
    close(report[0]);
    return result;
}

}  // namespace zorvet
