#include "companion/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zorvet {

namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void close_both(int fd[2]) {
    close_fd(fd[0]);
    close_fd(fd[1]);
}

// A started child: its id, which is also its process group's, and our ends
// of its standard streams.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

// A pipe whose ends no program started later inherits: pipe2 where the
// system has it (Linux, the BSDs), else pipe and then close-on-exec (macOS;
// the window between the two matters only while another thread starts a
// program).
bool make_pipe(int fd[2]) {
#if defined(__APPLE__)
    if (pipe(fd) != 0) return false;
    fcntl(fd[0], F_SETFD, FD_CLOEXEC);
    fcntl(fd[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return pipe2(fd, O_CLOEXEC) == 0;
#endif
}

ssize_t read_fully(int fd, void* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

void reap(pid_t pid, ChildResult* result) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (result == nullptr) return;
    if (WIFEXITED(status)) result->status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result->signal = WTERMSIG(status);
}

// Starts the program in a process group of its own, or says why it cannot
// run: that is known once the child has reached exec.
bool spawn(const ChildRequest& request, Child& child, std::string& error) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err) || !make_pipe(report)) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close_both(in), close_both(out), close_both(err), close_both(report);
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // In the child only async-signal-safe calls until exec.
        setpgid(0, 0);
        int null_in = request.input ? in[0] : open("/dev/null", O_RDONLY);
        if (null_in < 0 || dup2(null_in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(127);
        signal(SIGPIPE, SIG_DFL);
        const char* stage = "cannot enter folder";
        if (request.folder.empty() || chdir(request.folder.c_str()) == 0) {
            stage = "cannot run";
            execvp(argv[0], argv.data());
        }
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        ignored = write(report[1], stage, std::strlen(stage));
        (void)ignored;
        _exit(127);
    }
    // Both sides set the group, so that it exists whichever runs first.
    if (pid > 0) setpgid(pid, pid);
    close_fd(in[0]), close_fd(out[1]), close_fd(err[1]), close_fd(report[1]);
    if (pid < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        close_both(in), close_both(out), close_both(err), close_both(report);
        return false;
    }
    // The report pipe closes at a successful exec.
    int e = 0;
    char stage[64] = {};
    bool failed = read_fully(report[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e);
    if (failed) read_fully(report[0], stage, sizeof stage - 1);
    close_fd(report[0]);
    if (failed) {
        bool folder = std::strcmp(stage, "cannot enter folder") == 0;
        error = std::string(stage) + " " + (folder ? request.folder : request.argv[0]) + ": " +
                std::strerror(e);
        close_fd(in[1]), close_fd(out[0]), close_fd(err[0]);
        reap(pid, nullptr);
        return false;
    }
    child = {pid, in[1], out[0], err[0]};
    return true;
}

// Whether the child has ended; it stays unreaped, so that its id and its
// group's stay ours.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

void kill_group(pid_t pid) {
    kill(-pid, SIGKILL);
}

// Ends a run however it went: nothing of the group is left running, no
// descriptor stays open, the child is reaped.
void finish(Child& child, ChildResult* result) {
    if (child.pid < 0) return;
    kill_group(child.pid);
    close_fd(child.in), close_fd(child.out), close_fd(child.err);
    reap(child.pid, result);
    child.pid = -1;
}

struct FinishOnExit {
    Child& child;
    ~FinishOnExit() { finish(child, nullptr); }
};

void take(const OutputSink& sink, size_t max, std::string& kept, bool& cut, const char* data,
          size_t size) {
    if (sink) {
        sink(std::string_view(data, size));
        return;
    }
    size_t room = max - std::min(max, kept.size());
    kept.append(data, std::min(room, size));
    if (size > room) cut = true;
}

// How long to wait in poll: up to wait_ms, no later than the deadline.
int wait_until(int wait_ms, bool limited, Clock::time_point deadline) {
    if (!limited) return wait_ms;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, wait_ms));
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
    Child child;
    if (!spawn(request, child, result.error)) {
        result.not_started = true;
        return result;
    }
    FinishOnExit guard{child};

    std::string_view input = request.input ? std::string_view(*request.input) : std::string_view();
    if (input.empty())
        close_fd(child.in);
    else
        fcntl(child.in, F_SETFL, O_NONBLOCK);

    const bool limited = request.timeout_ms > 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(request.timeout_ms, 0));
    bool ended = false;
    Clock::time_point drain_until{};
    int idle_ms = 1;  // the wait while no output is open: short first, for a child about to end
    char buf[65536];
    for (;;) {
        const bool cancel = request.cancel && request.cancel->load();
        if (cancel || (limited && Clock::now() >= deadline)) {
            result.cancelled = cancel;
            result.timed_out = !cancel;
            break;
        }
        if (!ended && has_ended(child.pid)) {
            ended = true;
            // What it left running holds its output open: the run is over.
            kill_group(child.pid);
            drain_until = Clock::now() + std::chrono::seconds(1);
        }
        if (ended && ((child.out < 0 && child.err < 0) || Clock::now() >= drain_until)) break;

        pollfd fds[3];
        nfds_t n = 0;
        if (child.out >= 0) fds[n++] = {child.out, POLLIN, 0};
        if (child.err >= 0) fds[n++] = {child.err, POLLIN, 0};
        if (child.in >= 0) fds[n++] = {child.in, POLLOUT, 0};
        int wait_ms = 50;
        if (child.out < 0 && child.err < 0) {
            wait_ms = idle_ms;
            idle_ms = std::min(idle_ms * 2, 50);
        }
        if (poll(fds, n, wait_until(wait_ms, limited, deadline)) < 0 && errno != EINTR) break;
        for (nfds_t k = 0; k < n; ++k) {
            if (fds[k].revents == 0) continue;
            int fd = fds[k].fd;
            if (fd == child.in) {
                ssize_t w = write(fd, input.data(), input.size());
                if (w > 0) input.remove_prefix(static_cast<size_t>(w));
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || input.empty() ||
                    (fds[k].revents & (POLLERR | POLLHUP)))
                    close_fd(child.in);
                continue;
            }
            const bool is_out = fd == child.out;
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) {
                if (is_out)
                    take(request.on_out, request.max_out, result.out, result.out_cut, buf,
                         static_cast<size_t>(r));
                else
                    take(request.on_err, request.max_err, result.err, result.err_cut, buf,
                         static_cast<size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                close_fd(is_out ? child.out : child.err);
            }
        }
    }
    finish(child, &result);
    return result;
}

}  // namespace zorvet
