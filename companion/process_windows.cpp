// Running the checker as a child process on Windows (see process.hpp): the
// child is started with CreateProcessW, with pipes for its streams and no
// shell, in a job object, so that the time limit, a cancel or its end stops
// whatever it started as well.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "companion/paths.hpp"
#include "companion/process.hpp"
#include "companion/system.hpp"

namespace zorvet {

namespace {

using Clock = std::chrono::steady_clock;

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
    return w.empty() ? "error " + std::to_string(code) : utf8_of(w);
}

// One argument as CommandLineToArgvW and the C run time read it back:
// quoted when it is empty or holds a blank, tab or quote; a quote is
// escaped with a backslash, and the backslashes before a quote (or before
// the closing quote) are doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool ends_with_ignoring_case(const std::wstring& s, const wchar_t* tail) {
    size_t n = wcslen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = s[s.size() - n + i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The program's full path, with ".exe" added when it has no extension: a
// name with a folder as it is, a bare name looked up in the folders of PATH
// only. CreateProcessW would look in the current folder first, where a
// checked-out project could have put a program of that name. Empty when
// PATH has none.
std::wstring program_path(const std::wstring& name) {
    if (name.find_first_of(L"/\\:") != std::wstring::npos) {
        const size_t base = name.find_last_of(L"/\\:") + 1;
        if (name.find(L'.', base) != std::wstring::npos) return name;
        return name + L".exe";
    }
    std::wstring path(32768, L'\0');
    DWORD n = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    wchar_t found[MAX_PATH * 4];
    n = SearchPathW(path.c_str(), name.c_str(), L".exe", MAX_PATH * 4, found, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return {};
    return std::wstring(found, n);
}

void close_handle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

// Only one child is being started at a time: the ends of its pipes that it
// inherits are inheritable only then, so that no other child started by
// another thread takes them too (and keeps them open).
std::mutex starting;

// A stream of the child read to its end on a thread of its own.
struct Reader {
    HANDLE pipe = nullptr;
    std::string* kept = nullptr;
    bool* cut = nullptr;
    size_t max = 0;
    const OutputSink* sink = nullptr;
    std::mutex* sinks = nullptr;  // one sink called at a time, as on POSIX systems
};

DWORD WINAPI read_stream(void* arg) {
    Reader& r = *static_cast<Reader*>(arg);
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(r.pipe, buf, sizeof buf, &got, nullptr) && got > 0) {
        if (*r.sink) {
            std::lock_guard<std::mutex> lock(*r.sinks);
            (*r.sink)(std::string_view(buf, got));
            continue;
        }
        size_t room = r.max - std::min(r.max, r.kept->size());
        r.kept->append(buf, std::min<size_t>(room, got));
        if (got > room) *r.cut = true;
    }
    return 0;
}

struct Writer {
    HANDLE pipe = nullptr;
    std::string_view data;
};

DWORD WINAPI write_input(void* arg) {
    Writer& w = *static_cast<Writer*>(arg);
    while (!w.data.empty()) {
        DWORD part = static_cast<DWORD>(std::min<size_t>(w.data.size(), 1 << 20));
        DWORD done = 0;
        if (!WriteFile(w.pipe, w.data.data(), part, &done, nullptr) || done == 0) break;
        w.data.remove_prefix(done);
    }
    close_handle(w.pipe);  // the child sees the end of its input
    return 0;
}

}  // namespace

ChildResult run_child(const ChildRequest& request) {
    ChildResult result;
    auto refuse = [&result](std::string why) {
        result.not_started = true;
        result.error = std::move(why);
        return result;
    };
    if (request.argv.empty()) return refuse("no program to run");
    const std::wstring program = program_path(utf16_of(native_path(request.argv[0])));
    if (program.empty())
        return refuse("cannot run " + request.argv[0] + ": not found in the folders of PATH");
    // CreateProcessW runs a batch file through cmd.exe, which would read the
    // arguments as commands.
    if (ends_with_ignoring_case(program, L".bat") || ends_with_ignoring_case(program, L".cmd"))
        return refuse("cannot run " + request.argv[0] + ": a batch file is not run");
    std::wstring line;
    append_argument(line, program);
    for (size_t i = 1; i < request.argv.size(); ++i)
        append_argument(line, utf16_of(request.argv[i]));
    const std::wstring folder = utf16_of(native_path(request.folder));
    if (!request.folder.empty()) {
        DWORD a = GetFileAttributesW(folder.c_str());
        if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return refuse(
                "cannot enter folder " + request.folder + ": " +
                system_message(a == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY));
    }

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr)
        return refuse("cannot make a job object: " + system_message(GetLastError()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    HANDLE err_read = nullptr, err_write = nullptr;
    PROCESS_INFORMATION pi{};
    {
        std::lock_guard<std::mutex> lock(starting);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        bool piped = CreatePipe(&out_read, &out_write, &inherit, 0) &&
                     CreatePipe(&err_read, &err_write, &inherit, 0);
        if (piped && request.input)
            piped = CreatePipe(&in_read, &in_write, &inherit, 0);
        else if (piped)
            piped = (in_read = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inherit, OPEN_EXISTING, 0, nullptr)) !=
                    INVALID_HANDLE_VALUE;
        // Our ends stay ours.
        for (HANDLE h : {out_read, err_read, in_write})
            if (h != nullptr) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
        bool started = false;
        DWORD start_error = 0;
        if (piped) {
            STARTUPINFOW si{};
            si.cb = sizeof si;
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = in_read;
            si.hStdOutput = out_write;
            si.hStdError = err_write;
            std::wstring mutable_line = line;
            started = CreateProcessW(
                          program.c_str(), mutable_line.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                          request.folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
            if (!started) start_error = GetLastError();
        } else {
            start_error = GetLastError();
        }
        close_handle(in_read), close_handle(out_write), close_handle(err_write);
        if (!started) {
            close_handle(in_write), close_handle(out_read), close_handle(err_read);
            CloseHandle(job);
            return refuse(
                (piped ? "cannot run " + request.argv[0] : std::string("cannot make a pipe")) +
                ": " + system_message(start_error));
        }
    }
    // In the job before it runs, so that all it starts is in the job too.
    // Should that fail (a job of ours that allows no other), the child at
    // least is ended at the end.
    const bool in_job = AssignProcessToJobObject(job, pi.hProcess) != 0;
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    std::mutex sinks;
    Reader out{out_read, &result.out, &result.out_cut, request.max_out, &request.on_out, &sinks};
    Reader err{err_read, &result.err, &result.err_cut, request.max_err, &request.on_err, &sinks};
    Writer input{in_write, request.input ? std::string_view(*request.input) : std::string_view()};
    HANDLE threads[3] = {
        CreateThread(nullptr, 0, read_stream, &out, 0, nullptr),
        CreateThread(nullptr, 0, read_stream, &err, 0, nullptr),
        in_write != nullptr ? CreateThread(nullptr, 0, write_input, &input, 0, nullptr) : nullptr};
    if (in_write != nullptr && threads[2] == nullptr) close_handle(input.pipe);

    const bool limited = request.timeout_ms > 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(request.timeout_ms, 0));
    bool ended = false;
    for (;;) {
        const bool cancel = request.cancel && request.cancel->load();
        if (cancel || (limited && Clock::now() >= deadline)) {
            result.cancelled = cancel;
            result.timed_out = !cancel;
            break;
        }
        DWORD wait = 50;
        if (limited) {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = static_cast<DWORD>(std::clamp<long long>(left, 0, 50));
        }
        if (WaitForSingleObject(pi.hProcess, wait) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
    }
    // Whatever is left of the job goes, also what the child left running
    // with its output open.
    TerminateJobObject(job, 1);
    if (!in_job) TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (ended && GetExitCodeProcess(pi.hProcess, &code)) result.status = static_cast<int>(code);
    // The output is read to its end; should a stream stay open a second
    // longer, its reading is cut short.
    DWORD waited = WaitForMultipleObjects(2, threads, TRUE, 1000);
    if (waited == WAIT_TIMEOUT) {
        for (int k = 0; k < 2; ++k) CancelSynchronousIo(threads[k]);
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    }
    if (threads[2] != nullptr) {
        if (WaitForSingleObject(threads[2], 1000) == WAIT_TIMEOUT) {
            CancelSynchronousIo(threads[2]);
            WaitForSingleObject(threads[2], INFINITE);
        }
    }
    for (HANDLE& t : threads) close_handle(t);
    close_handle(out_read), close_handle(err_read), close_handle(input.pipe);
    CloseHandle(pi.hProcess);
    CloseHandle(job);
    return result;
}

}  // namespace zorvet
