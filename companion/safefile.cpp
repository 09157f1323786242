// Safe reads and appends of files in a project (see safefile.hpp). The POSIX
// calls sit in the small functions below.
#include "companion/safefile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "companion/paths.hpp"
#include "companion/system.hpp"

namespace zorvet {

namespace {

std::string fault(const std::string& path, const char* what) {
    return path + ": " + what;
}

// Only the POSIX branch calls this; the Windows one words its errors through fault_code, so the
// attribute keeps that build free of an unused-function warning.
[[maybe_unused]] std::string fault_errno(const std::string& path, int err) {
    return path + ": " + std::strerror(err);
}

}  // namespace

// Reads on from wherever fd stands, without seeking. A true result does not tell whether the file
// ended or max was reached, which is why the callers here ask for one byte more than they accept.
// After a fault, bytes may hold what earlier rounds read.
bool read_at_most(int fd, size_t max, std::string& bytes) {
    bytes.clear();
    char block[65536];
    while (bytes.size() < max) {
        // Never more than is still allowed: with max 100001 the first round asks for 65536 bytes
        // and, if it gets them all, the second for 34465.
        size_t room = std::min(sizeof block, max - bytes.size());
#ifdef _WIN32
        int n = _read(fd, block, static_cast<unsigned>(room));
#else
        ssize_t n = read(fd, block, room);
#endif
        // A signal came before anything was read, so the same read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(block, static_cast<size_t>(n));
    }
    return true;
}

// One call may take only part of the data, so the loop goes on from the first byte not yet
// written. On false, the bytes counted in done are already in the file.
bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
#ifdef _WIN32
        // The count is capped at 1 GiB because _write reports it as an int; a larger piece could
        // not be told from an error.
        int n = _write(fd, data.data() + done,
                       static_cast<unsigned>(std::min<size_t>(data.size() - done, 1 << 30)));
#else
        ssize_t n = write(fd, data.data() + done, data.size() - done);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for callers that report it.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

#ifndef _WIN32

FileStatus read_regular_file(const std::string& path, size_t max, std::string& bytes,
                             std::string& why) {
    bytes.clear();
    why.clear();
    struct stat st {};
    // Looked at before opening, so that no device is opened at all.
    if (stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path before the last is no folder, so nothing can lie
        // there. For a missing file found here, why stays empty.
        if (errno == ENOENT || errno == ENOTDIR) return FileStatus::missing;
        why = fault_errno(path, errno);
        return FileStatus::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        why = fault(path, "not a regular file; not read");
        return FileStatus::not_regular;
    }
    // Without O_NONBLOCK, opening a pipe would wait for a writer. O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = fault_errno(path, errno);
        return errno == ENOENT ? FileStatus::missing : FileStatus::failed;
    }
    // It may have been swapped for a pipe since.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = fault(path, "not a regular file; not read");
        return FileStatus::not_regular;
    }
    // The extra byte tells a full file from one too large: with max 10, a file of 10 bytes gives
    // 10 and is ok, while one of 12 gives 11 and is cut back to 10 below. SIZE_MAX is passed as it
    // is, since adding one would wrap to 0.
    bool ok = read_at_most(fd, max == SIZE_MAX ? max : max + 1, bytes);
    // Saved first, as close may overwrite errno.
    int err = errno;
    close(fd);
    if (!ok) {
        bytes.clear();
        why = fault_errno(path, err);
        return FileStatus::failed;
    }
    if (bytes.size() > max) {
        bytes.resize(max);
        why = fault(path, ("larger than " + std::to_string(max) + " bytes").c_str());
        return FileStatus::too_large;
    }
    return FileStatus::ok;
}

// The caller owns the descriptor returned and must close it. Links on the way to folder are
// followed; O_NOFOLLOW concerns only the last component.
int open_for_append(const std::string& folder, const std::string& name, std::string& why) {
    why.clear();
    // Used only in messages; the root is special so that they do not show "//name".
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    // The open folder is held so that openat looks up name in this very folder, even if its path
    // is made to lead elsewhere in between.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = "cannot open " + fault_errno(folder, errno);
        return -1;
    }
    // O_NOFOLLOW refuses a symbolic link, dangling or not, also when creating.
    int fd =
        openat(dir, name.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    int err = errno;
    close(dir);
    if (fd < 0) {
        why = err == ELOOP ? fault(path, "a symbolic link; the server does not write through links")
                           : "cannot open " + fault_errno(path, err);
        return -1;
    }
    // Asked of the open descriptor, not the path, so the file checked is the file that will be
    // written.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = fault(path, "not a regular file; not written");
        return -1;
    }
    // A hard link would carry the record into a file elsewhere too.
    if (st.st_nlink > 1) {
        close(fd);
        why = fault(path, "has other hard links; the server does not write through links");
        return -1;
    }
    return fd;
}

std::string resolved_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result itself, so it must be released with free
    // once copied.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string out = real;
    std::free(real);
    return out;
}

#else  // Windows: paths as paths.hpp holds them

namespace {

std::string fault_code(const std::string& path, DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return fault(path, "No such file or directory");
        case ERROR_ACCESS_DENIED:
            return fault(path, "Permission denied");
        case ERROR_SHARING_VIOLATION:
            return fault(path, "in use by another program");
        default:
            return fault(path, ("Windows error " + std::to_string(code)).c_str());
    }
}

// A name that Windows takes for a device in every folder: CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, also with an extension ("nul.tex") or
// blanks and dots after it, and CONIN$, CONOUT$.
bool names_a_device(const std::string& path) {
    // Only the last component counts, after either kind of slash.
    size_t slash = path.find_last_of("/\\");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Cut at the first dot, not the last: "nul.tar.gz" gives "nul". Without a dot the whole name
    // stays. Blanks go next, so "con .txt" ends up as "CON".
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    // The length test lets "COM10" through as an ordinary name, and the digit test does the same
    // for "COM0".
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// A file opened for reading, links followed, folders too: null when it
// cannot be, with the code.
HANDLE open_existing(const std::string& path, DWORD access, DWORD flags, DWORD& code) {
    // Sharing all three kinds of access lets other programs go on reading, writing, renaming or
    // deleting the file meanwhile.
    HANDLE h = CreateFileW(utf16_of(native_path(path)).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    // INVALID_HANDLE_VALUE is not null, so it is turned into null here for the callers' test.
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Pipes and consoles fail the type test before their information is asked for. When this returns
// true, info is filled in and callers may read its other fields.
bool is_plain_file(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

FileStatus read_regular_file(const std::string& path, size_t max, std::string& bytes,
                             std::string& why) {
    bytes.clear();
    why.clear();
    // A device name is never opened: CON would wait for the console.
    if (names_a_device(path)) {
        why = fault(path, "not a regular file; not read");
        return FileStatus::not_regular;
    }
    DWORD code = 0;
    // The backup flag lets a folder be opened at all, so that it is reported as not regular rather
    // than as a denied access.
    HANDLE h = open_existing(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, code);
    if (h == nullptr) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return FileStatus::missing;
        why = fault_code(path, code);
        return FileStatus::failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_plain_file(h, info)) {
        CloseHandle(h);
        why = fault(path, "not a regular file; not read");
        return FileStatus::not_regular;
    }
    // On success the descriptor owns the handle, and _close releases both; CloseHandle is right
    // only when this fails. _O_BINARY keeps line ends and Ctrl-Z as they are, so the size limit
    // counts the file's real bytes.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        why = fault(path, "cannot be read");
        return FileStatus::failed;
    }
    bool ok = read_at_most(fd, max == SIZE_MAX ? max : max + 1, bytes);
    _close(fd);
    if (!ok) {
        bytes.clear();
        why = fault(path, "cannot be read");
        return FileStatus::failed;
    }
    if (bytes.size() > max) {
        bytes.resize(max);
        why = fault(path, ("larger than " + std::to_string(max) + " bytes").c_str());
        return FileStatus::too_large;
    }
    return FileStatus::ok;
}

// The same contract as the POSIX version, with the checks made on the open handle. While it is
// open, other programs may open the file for reading but not for writing. The folder must not be
// empty, as its last character is looked at.
int open_for_append(const std::string& folder, const std::string& name, std::string& why) {
    why.clear();
    const std::string path = (folder.back() == '/' ? folder : folder + "/") + name;
    if (names_a_device(name)) {
        why = fault(path, "not a regular file; not written");
        return -1;
    }
    // The link itself is opened, not what it leads to, so that it can be
    // refused: a symbolic link or a junction is a reparse point.
    HANDLE h =
        CreateFileW(utf16_of(native_path(path)).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = "cannot open " + fault_code(path, GetLastError());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The first reason that applies is kept, so that the handle is closed in one place. The later
    // tests read info, which is_plain_file has filled in by then.
    const char* refusal = nullptr;
    if (!is_plain_file(h, info))
        refusal = "not a regular file; not written";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal = "a symbolic link; the server does not write through links";
    else if (info.nNumberOfLinks > 1)
        refusal = "has other hard links; the server does not write through links";
    if (refusal != nullptr) {
        CloseHandle(h);
        why = fault(path, refusal);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        why = "cannot open " + fault(path, "no descriptor");
    }
    // After a failed conversion this is negative, with why set and the handle already closed.
    return fd;
}

std::string resolved_path(const std::string& path) {
    DWORD code = 0;
    // Access 0 asks for no right to the contents, which is enough to query the name; the flag
    // admits folders too.
    HANDLE h = open_existing(path, 0, FILE_FLAG_BACKUP_SEMANTICS, code);
    if (h == nullptr) return "";
    std::wstring out(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // A result as large as the buffer or larger is the size that would have been needed, not a
    // length written.
    if (n == 0 || n >= out.size()) return "";
    // Drops the unused zeros after the name. The UNC prefix must be tested first, since it also
    // begins with the shorter one, which would leave "UNC\server\share".
    out.resize(n);
    // \\?\C:\x is C:\x, and \\?\UNC\server\share is \\server\share.
    if (out.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        out = L"\\\\" + out.substr(8);
    else if (out.compare(0, 4, L"\\\\?\\") == 0)
        out = out.substr(4);
    return held_path(utf8_of(out));
}

#endif

}  // namespace zorvet
