/*
 * Answers the companions' questions about paths and puts the standard streams in order, once
 * through the Windows API and once through POSIX; the preprocessor picks one set. On Windows a
 * path goes through native_path and utf16_of on its way to the system, and a name that comes back
 * goes through utf8_of and held_path; POSIX takes the bytes as they are. The queries keep nothing
 * between calls, so an answer may be out of date by the time it is used. A failing system call
 * shows as an empty string or false. prepare_protocol_streams changes the whole process, so it
 * belongs before the first protocol byte.
 */
#include "companion/system.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "companion/paths.hpp"

namespace zorvet {

#ifdef _WIN32

std::wstring utf16_of(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow; -1 marks one that can start no character.
        // 0xC0 and 0xC1 could start only overlong two-byte forms, so they are left out here and
        // the check below need not look at that length.
        const int more = b < 0x80                 ? 0
                         : b >= 0xC2 && b <= 0xDF ? 1
                         : b >= 0xE0 && b <= 0xEF ? 2
                         : b >= 0xF0 && b <= 0xF4 ? 3
                                                  : -1;
        // The payload bits of the lead byte, to which the loop adds six per following byte: C3 A9
        // gives 3, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t c = more == 0 ? b : more == 1 ? b & 0x1Fu : more == 2 ? b & 0x0Fu : b & 0x07u;
        // A sequence cut off by the end of the string fails here, before the loop could read past
        // it.
        bool ok = more >= 0 && i + static_cast<size_t>(more) < s.size() + (more == 0 ? 1 : 0);
        for (int k = 1; ok && k <= more; ++k) {
            const auto t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (t & 0xC0) == 0x80;
            c = c << 6 | (t & 0x3Fu);
        }
        // Overlong forms and values beyond U+10FFFF are no characters.
        if (ok && ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF))))
            ok = false;
        // Just one byte is given up, so that the next one gets its own chance as a lead: E2 82 41
        // becomes U+FFFD, U+FFFD, "A".
        if (!ok) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits give
        // D83D and whose lower ten give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += static_cast<size_t>(more) + 1;
    }
    return out;
}

std::string utf8_of(std::wstring_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The cast to 16 bits keeps a sign or a wider wchar_t out of the comparisons below.
        std::uint32_t c = static_cast<std::uint16_t>(s[i]);
        // A high surrogate joins the next unit only if that is a low one: D83D DE00 gives U+1F600.
        // Otherwise it stays as it is and takes the three-byte branch, D800 becoming ED A0 80,
        // which utf16_of turns back into D800.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
            const auto next = static_cast<std::uint16_t>(s[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00u);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// Describes a link itself, not its target; is_link and is_missing rely on that.
DWORD attributes(const std::string& path) {
    return GetFileAttributesW(utf16_of(native_path(path)).c_str());
}

}  // namespace

std::string own_folder() {
    std::vector<wchar_t> buf(32768);
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A count that reaches the buffer's size means that the path did not fit, so a cut-off path is
    // not taken for the real one.
    if (n == 0 || n >= buf.size()) return "";
    std::string path = held_path(utf8_of(std::wstring_view(buf.data(), n)));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string current_folder() {
    std::vector<wchar_t> buf(32768);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0 || n >= buf.size()) return "";
    std::string path = held_path(utf8_of(std::wstring_view(buf.data(), n)));
    // "C:\" is the drive itself.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool is_runnable(const std::string& path) {
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_enterable_folder(const std::string& path) {
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_regular_file(const std::string& path) {
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES &&
           (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_link(const std::string& path) {
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_missing(const std::string& path) {
    if (attributes(path) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD e = GetLastError();
    // Other errors, such as denied access, do not prove that nothing is there, so they count as
    // not missing.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

// Both results are left untouched on failure.
bool file_stamp(const std::string& path, long long& size, long long& mtime_ns) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(utf16_of(native_path(path)).c_str(), GetFileExInfoStandard, &data))
        return false;
    // The size comes in two halves of 32 bits: high 1 and low 0 make 4294967296.
    size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                  data.nFileSizeLow);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    mtime_ns = static_cast<long long>(ticks) * 100;  // ticks of 100 ns
    return true;
}

void prepare_protocol_streams() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

#else

std::string own_folder() {
    std::vector<char> buf(4096);
#ifdef __APPLE__
    // macOS has no /proc: the loader knows the program's path.
    uint32_t size = static_cast<uint32_t>(buf.size());
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return "";
    std::string path = buf.data();
#else
    // readlink writes no terminating zero, so the string is built from the count it returns.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "";
    std::string path(buf.data(), static_cast<size_t>(n));
#endif
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // For a program directly in the root, "/x", the part before the slash is empty, which would
    // read as a failure; hence "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string current_folder() {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // Only a buffer that is too small is worth another try, with 8192 bytes after 4096 and so
        // on; other errors, such as a removed folder, end the search.
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool is_runnable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

bool is_enterable_folder(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_missing(const std::string& path) {
    struct stat st {};
    // lstat finds a dangling link itself, so such a path is not missing.
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool file_stamp(const std::string& path, long long& size, long long& mtime_ns) {
    struct stat st {};
    // stat follows links, so the stamp is that of the target; on failure size and mtime_ns keep
    // their old values.
    if (stat(path.c_str(), &st) != 0) return false;
    size = static_cast<long long>(st.st_size);
#ifdef __APPLE__
    mtime_ns =
        static_cast<long long>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
#else
    mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
#endif
    return true;
}

void prepare_protocol_streams() {
    // With the signal ignored, a write to a closed pipe fails with EPIPE, which the writer has to
    // check for.
    signal(SIGPIPE, SIG_IGN);
}

#endif

}  // namespace zorvet
