// The fuzz targets' private folder, the fresh-run reset and the input streams.
#include "fuzz/harness.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/gettoken.hpp"
#include "src/lex.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

// Gives each fuzz input a folder of its own and a fresh start. init_harness runs once and fills
// the paths, descriptor and log stream that the later calls share. place_info_file works on
// whatever folder is current, so it belongs between enter_private_folder and leave_private_folder.
// Input bytes may pass through stretch_input and then open_bytes, which lends them to a stream.
// Failures to set up a folder, a stream or the info file end the process through harness_failure.
char private_folder[64];        // absolute path of the folder made by mkdtemp
char private_info_file[128];    // its ".zorvet"
int caller_folder = -1;         // descriptor of the working folder to return to
std::FILE* log_file = nullptr;  // a copy of the standard error of the start

// Reads errno, so it must directly follow the failed call. abort skips the atexit handlers, so the
// private folder then stays on disk.
[[noreturn]] void harness_failure(const char* what) {
    std::fprintf(harness_log(), "fuzz harness: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

void remove_private_folder() {
    // The entry goes first because rmdir takes only an empty folder; std::remove also handles
    // ".zorvet" as an empty directory. Both paths are absolute, so the current folder does not
    // matter.
    std::remove(private_info_file);
    rmdir(private_folder);
}

// A memory stream; seek is left out for one that must behave like a pipe.
struct Byte_Stream {
    const std::uint8_t* data;
    std::size_t size;
    // Stays within 0 to size, since reads stop at the end and seeks past it are refused; size - at
    // therefore cannot wrap.
    std::size_t at;
};

ssize_t read_bytes(void* cookie, char* to, std::size_t n) {
    auto* s = static_cast<Byte_Stream*>(cookie);
    const std::size_t left = s->size - s->at;
    // With 3 bytes left, a request for 4096 gives 3 and the next one 0, which stdio takes as end
    // of file.
    if (n > left) n = left;
    std::memcpy(to, s->data + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
}

int seek_bytes(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<Byte_Stream*>(cookie);
    off64_t from = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<off64_t>(s->at)
                                        : static_cast<off64_t>(s->size);
    const off64_t to = from + *offset;
    // The place just after the last byte is allowed, so SEEK_END with offset 0 works. A refused
    // seek leaves the position alone.
    if (to < 0 || to > static_cast<off64_t>(s->size)) return -1;
    s->at = static_cast<std::size_t>(to);
    *offset = to;
    return 0;
}

// Reached through fclose: frees the Byte_Stream that open_bytes allocated, but not the bytes it
// points at.
int close_bytes(void* cookie) {
    delete static_cast<Byte_Stream*>(cookie);
    return 0;
}

}  // namespace

void init_harness() {
    const char* tmp = std::getenv("TMPDIR");
    // The path must be absolute because the working folder changes later. At most 40 characters
    // plus 19 for the folder name and a terminator make 60, which fits private_folder.
    if (tmp == nullptr || tmp[0] != '/' || std::strlen(tmp) > 40) tmp = "/tmp";
    std::snprintf(private_folder, sizeof private_folder, "%s/zorvet-fuzz-XXXXXX", tmp);
    if (mkdtemp(private_folder) == nullptr) harness_failure("mkdtemp");
    std::snprintf(private_info_file, sizeof private_info_file, "%s/.zorvet", private_folder);
    caller_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (caller_folder < 0) harness_failure("open .");
    std::atexit(remove_private_folder);
    const int fd = dup(STDERR_FILENO);
    // If dup or fdopen fails, log_file stays null and harness_log falls back to stderr.
    if (fd >= 0) log_file = fdopen(fd, "w");
    // Unbuffered, so that a message is out before an abort that follows it.
    if (log_file != nullptr) setvbuf(log_file, nullptr, _IONBF, 0);
}

std::FILE* harness_log() {
    return log_file != nullptr ? log_file : stderr;
}

void enter_private_folder() {
    if (chdir(private_folder) != 0) harness_failure("chdir");
}

void leave_private_folder() {
    if (fchdir(caller_folder) != 0) harness_failure("fchdir");
}

// Options must be set after this call, as the scanner target does before each of its two fetches,
// or they are reset.
void start_fresh_run() {
    n_errors = 0;
    set_bad_token_count(0);
    reset_options();
    reset_lex();
    set_plain_runs(true);
}

Stretched_Input stretch_input(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> stretched;
    Stretched_Input input{size > 0 ? data[0] : std::uint8_t{0}, size > 0 ? data + 1 : data,
                          size > 0 ? size - 1 : 0};
    // More than four bytes must follow the flags, so text_size is at least 1 and the modulo below
    // is defined. Otherwise the result points into the caller's data.
    if ((input.flags & 16) == 0 || input.size <= 4) return input;
    const std::uint8_t* text = input.text + 4;
    const std::size_t text_size = input.size - 4;
    // For bytes 16, 2, 0, 1, 1 and the text "abcd", at is 2, length 2 and times 513: the result is
    // "ab" and 513 times "cd", 1028 bytes.
    const std::size_t at =
        (input.text[0] | static_cast<std::size_t>(input.text[1]) << 8) % text_size;
    std::size_t length = 1 + (input.text[2] & 3u);
    const std::size_t times = 1 + 512 * static_cast<std::size_t>(input.text[3]);
    // A piece near the end is cut short: at 3 in a text of 4, only one byte is left to repeat.
    if (length > text_size - at) length = text_size - at;
    stretched.assign(text, text + at);
    for (std::size_t i = 0; i < times; ++i)
        stretched.insert(stretched.end(), text + at, text + at + length);
    stretched.insert(stretched.end(), text + at + length, text + text_size);
    input.text = stretched.data();
    input.size = stretched.size();
    return input;
}

std::FILE* open_bytes(const std::uint8_t* data, std::size_t size, bool seekable) {
    std::FILE* f = nullptr;
    // An empty input takes the other branch even when seekable, as fmemopen may refuse a size of
    // zero. Either way the bytes must outlive the stream.
    if (seekable && size > 0) {
        // A read-only stream never writes into the buffer.
        f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    } else {
        cookie_io_functions_t io{};
        io.read = read_bytes;
        io.seek = seekable ? seek_bytes : nullptr;
        io.close = close_bytes;
        f = fopencookie(new Byte_Stream{data, size, 0}, "rb", io);
    }
    if (f == nullptr) harness_failure("opening the input stream");
    return f;
}

void place_info_file(Info_File kind, const std::uint8_t* data, std::size_t size) {
    if (std::remove(".zorvet") != 0 && errno != ENOENT) harness_failure("removing .zorvet");
    switch (kind) {
        case Info_File::absent:
            return;
        case Info_File::directory:
            if (mkdir(".zorvet", 0700) != 0) harness_failure("mkdir .zorvet");
            return;
        case Info_File::empty:
        case Info_File::text: {
            std::FILE* f = std::fopen(".zorvet", "wb");
            if (f == nullptr) harness_failure("creating .zorvet");
            if (kind == Info_File::text && std::fwrite(data, 1, size, f) != size)
                harness_failure("writing .zorvet");
            // Buffered bytes may reach the file only here, so a full disk can first show up as a
            // failing fclose.
            if (std::fclose(f) != 0) harness_failure("closing .zorvet");
            return;
        }
    }
}

}  // namespace zorvet
