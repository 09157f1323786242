// The system-dependent part of the checker: POSIX or Windows.
#include "src/platform.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace zorvet {

#ifndef _WIN32

// Going up from 0 matters, because open returns the lowest free descriptor: with the lower ones
// already filled, the null device normally lands on fd itself, and dup2 is needed only if it does
// not. EBADF alone means that the descriptor is closed; after another error it is left as it is.
void prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int got = open("/dev/null", O_RDONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}

bool is_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

std::FILE* open_input_file(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    // A folder opens on some systems but is no file to read.
    struct stat st;
    // The test is made on the opened descriptor, so it speaks of the very file that would be read.
    // If fstat itself fails, the stream is kept.
    if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        f = nullptr;
    }
    return f;
}

std::FILE* open_regular_file(const char* name) {
    struct stat st;
    // The type is asked by name before opening, since fopen on a named pipe would already block.
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(name, "rb");
}

int open_temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    char path[4096];
    const int n = std::snprintf(path, sizeof path, "%s/zorvet-XXXXXX", dir);
    // snprintf returns the length the whole path would need, so a value of 4096 or more means it
    // was cut. A cut path would have lost the X's at its end that mkstemp must replace.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return -1;
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    // Without a name the file lives on until its last descriptor is closed, so nothing has to be
    // removed later, even when the program is killed.
    unlink(path);
    // Not handed to a program started later (the checker starts none, but
    // a harness that links it may).
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// write may take fewer bytes than asked, so the loop goes on behind those taken, and starts again
// when a signal interrupts it. A result of 0 counts as failure, or the loop could spin for ever.
// With n of 0 nothing is written and the result is true.
bool write_all(int fd, const unsigned char* p, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// pread leaves the descriptor's own position alone, so reading back an earlier part does not
// disturb where the next write_all goes on.
bool read_all_at(int fd, unsigned char* p, std::size_t n, std::size_t offset) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            // Reaching the end of the file is no error to pread and leaves errno unset, so a value
            // is put there for a caller that reports it.
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

std::FILE* reopen_from_start(int fd) {
    // The position has to be set back because earlier writes leave it behind their last byte. When
    // the result is null, the descriptor still belongs to the caller.
    return lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, "rb") : nullptr;
}

void close_file(int fd) {
    close(fd);
}

bool reader_went_away(int) {
    return false;  // SIGPIPE ends the program first
}

#else  // Windows

namespace {

// Kept outside any function because an atexit handler takes no arguments: prepare_standard_streams
// sets it before it registers the handler.
UINT saved_output_code_page = 0;

void restore_output_code_page() {
    SetConsoleOutputCP(saved_output_code_page);
}

bool is_console(int fd) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode;
    // GetConsoleMode succeeds only for console handles, so files, pipes and the null device give
    // false.
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// UTF-8 (with surrogates as three bytes) to UTF-16; false if it does not fit.
bool to_utf16(const char* s, wchar_t* out, std::size_t room) {
    std::size_t n = 0;
    for (auto p = reinterpret_cast<const unsigned char*>(s); *p != 0;) {
        std::uint32_t c = *p;
        int more = 0;
        if ((c >= 0x80 && c < 0xC0) || c > 0xF4)
            return false;  // never made by arguments_from_utf16
        if (c >= 0xF0) {
            c &= 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            more = 1;
        }
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            // The terminating NUL fails this test too, so a sequence cut short at the end of the
            // string never leads the loop past it.
            if ((*p & 0xC0) != 0x80) return false;
            c = c << 6 | (*p & 0x3Fu);
        }
        // Characters beyond 0xFFFF become two units. For 0x1F600, 0xF600 is left after the
        // subtraction; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            if (n + 2 >= room) return false;
            c -= 0x10000;
            out[n++] = static_cast<wchar_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            // One unit stays free for the terminating zero. A surrogate that came as three bytes
            // passes here unchanged: ED A0 80 gives 0xD800 again.
            if (n + 1 >= room) return false;
            out[n++] = static_cast<wchar_t>(c);
        }
    }
    out[n] = 0;
    return true;
}

// A path of the file system: at most 32767 UTF-16 units.
constexpr std::size_t max_path_units = 32768;

}  // namespace

void prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // A stream without a handle (closed by the parent, or a program
        // started without a console) gets the null device.
        if (_get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
            const int got = _open("NUL", _O_RDONLY | _O_BINARY);
            if (got >= 0 && got != fd) {
                _dup2(got, fd);
                _close(got);
            }
        }
        _setmode(fd, _O_BINARY);
    }
    // Standard error is unbuffered, as on POSIX systems: the run time would
    // buffer it on a pipe, and its lines would come after later findings.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // The program's texts and the names it prints are UTF-8.
    if (is_console(1) || is_console(2)) {
        saved_output_code_page = GetConsoleOutputCP();
        // The code page belongs to the console and outlasts the program, so it is put back at
        // exit, but only if it was really changed here.
        if (saved_output_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            std::atexit(restore_output_code_page);
    }
}

bool is_terminal(std::FILE* stream) {
    return is_console(_fileno(stream));
}

std::FILE* open_input_file(const char* name) {
    // Static because 32768 units take 64 KB, much for a stack. Each call overwrites it, so two
    // threads must not be in here at once.
    static wchar_t wide[max_path_units];
    if (!to_utf16(name, wide, max_path_units)) return nullptr;
    std::FILE* f = _wfopen(wide, L"rb");
    struct _stat64 st;
    if (f != nullptr && _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        std::fclose(f);
        f = nullptr;
    }
    return f;
}

std::FILE* open_regular_file(const char* name) {
    static wchar_t wide[max_path_units];
    if (!to_utf16(name, wide, max_path_units)) return nullptr;
    // Only a plain file on disk: no folder, no device such as NUL or CON.
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return nullptr;
    std::FILE* f = _wfopen(wide, L"rb");
    if (f == nullptr) return nullptr;
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    // The attributes were asked of the name; this asks the opened handle, so that something other
    // than a disk file that raised neither flag is still turned away.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

int open_temporary_file() {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    // The 32 units kept back hold the name added below: at most 7 + 8 + 1 + 8 + 4 = 28 units and
    // the terminating zero. A folder path too long for the buffer makes n larger than MAX_PATH and
    // ends here as well.
    if (n == 0 || n > MAX_PATH - 32) return -1;
    // Counts on across calls, so a later file of the same process does not first try the names
    // already used.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // zorvet-PID-COUNTER.tmp, the numbers in hexadecimal.
        wchar_t path[MAX_PATH + 1];
        std::size_t k = n;
        std::memcpy(path, dir, n * sizeof(wchar_t));
        auto put = [&](const wchar_t* s) {
            while (*s != 0) path[k++] = *s++;
        };
        auto put_hex = [&](unsigned long v) {
            wchar_t digits[16];
            int d = 0;
            // Digits come out lowest first and are then copied backwards: 0x1a2 is stored as 2, a,
            // 1 and written as 1a2. Testing after the first round makes 0 give one digit.
            do {
                digits[d++] = L"0123456789abcdef"[v & 15];
                v >>= 4;
            } while (v != 0);
            while (d > 0) path[k++] = digits[--d];
        };
        put(L"zorvet-");
        put_hex(GetCurrentProcessId());
        put(L"-");
        put_hex(counter++);
        put(L".tmp");
        path[k] = 0;
        // A new file, deleted by the system when its last handle closes.
        const HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Only a name already taken is worth another try with the next counter value; any
            // other error would most likely come back a hundred times.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return -1;
        }
        // On success the descriptor owns the handle, and closing it also deletes the file. On
        // failure nothing owns the handle, so it is closed here.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd < 0) CloseHandle(h);
        return fd;
    }
    return -1;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        // _write takes an unsigned count but returns an int, so parts of at most 2^30 bytes keep
        // the result in range: 2.5 GiB go out in three parts.
        const std::size_t part = n - done < (1u << 30) ? n - done : (1u << 30);
        const int w = _write(fd, p + done, static_cast<unsigned>(part));
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool read_all_at(int fd, unsigned char* p, std::size_t n, std::size_t offset) {
    // One seek is enough, as each _read goes on where the last one stopped. The descriptor's
    // position therefore ends behind the bytes read.
    if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return false;
    for (std::size_t done = 0; done < n;) {
        const std::size_t part = n - done < (1u << 30) ? n - done : (1u << 30);
        const int r = _read(fd, p + done, static_cast<unsigned>(part));
        if (r < 0) return false;
        if (r == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

std::FILE* reopen_from_start(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0 ? _fdopen(fd, "rb") : nullptr;
}

void close_file(int fd) {
    _close(fd);
}

bool reader_went_away(int err) {
    // The run time says EPIPE or EINVAL for a pipe whose reader is gone.
    if (err != EPIPE && err != EINVAL) return false;
    // EINVAL has other causes too, so the error counts only if standard output is a pipe. err must
    // therefore stem from a write to descriptor 1.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    return GetFileType(h) == FILE_TYPE_PIPE;
}

// The result has the shape of main's argv, with a null pointer at its end. It points into static
// storage that a second call would overwrite.
char** arguments_from_utf16(int argc, wchar_t** argv) {
    // Each UTF-16 unit takes at most three bytes, and each argument one
    // more for its NUL.
    static char text[3 * 32768 + 32768];
    static char* pointers[32768 + 1];
    if (argc < 0 || argc > 32768) return nullptr;
    std::size_t n = 0;
    auto put = [&](std::uint32_t c) {
        // Room for the longest form is asked before the length is known, so none of the branches
        // needs a check of its own.
        if (n + 4 >= sizeof text) return false;
        if (c < 0x80) {
            text[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            // For 0xE9 the upper bits give 0xC3 and the lower six 0xA9.
            text[n++] = static_cast<char>(0xC0 | c >> 6);
            text[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text[n++] = static_cast<char>(0xE0 | c >> 12);
            text[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text[n++] = static_cast<char>(0xF0 | c >> 18);
            text[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        return true;
    };
    for (int i = 0; i < argc; ++i) {
        pointers[i] = text + n;
        for (const wchar_t* w = argv[i]; *w != 0; ++w) {
            std::uint32_t c = static_cast<std::uint16_t>(*w);
            // Reading one unit ahead stays inside the string: *w is not zero, so w[1] is at worst
            // the terminator, which is no low surrogate.
            const auto next = static_cast<std::uint16_t>(w[1]);
            // Joins a pair, the reverse of the split in to_utf16: 0xD83D and 0xDE00 give 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. A surrogate without its partner goes to put as it is and
            // takes the three-byte form.
            if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++w;
            }
            if (!put(c)) return nullptr;
        }
        if (n + 1 >= sizeof text) return nullptr;
        text[n++] = '\0';
    }
    pointers[argc] = nullptr;
    return pointers;
}

#endif

}  // namespace zorvet
