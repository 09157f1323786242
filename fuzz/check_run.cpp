// A whole run of the checker with its standard streams caught in memory files.
#include "fuzz/check_run.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "src/gettoken.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

// Turns the two option bytes into the checker's global settings. Flags of 5, for instance, set
// print_tokens (1) and allow_non_UTF8_chars (4) and clear the other six. Moving a bit changes what
// saved inputs mean.
void set_options(const Check_Input& in) {
    print_tokens = (in.flags & 1) != 0;
    allow_ASCII96_chars_only = (in.flags & 2) != 0;
    allow_non_UTF8_chars = (in.flags & 4) != 0;
    allow_unprot_UTF8 = (in.flags & 8) != 0;
    allow_up_outside_math = (in.flags & 16) != 0;
    allow_down_outside_math = (in.flags & 32) != 0;
    allow_strange_hash = (in.flags & 64) != 0;
    allow_blank_after_command = (in.flags & 128) != 0;
    // The low six bits are the limit, with 63 for practically none; check_run reads the bits 64
    // and 128.
    const int m = in.run & 63;
    max_nls_in_math = m == 63 ? INT_MAX : m;
}

// The memory file that stands in for a standard stream during a run, made
// once and emptied before each run.
struct Caught_Stream {
    int fd;      // STDOUT_FILENO or STDERR_FILENO
    int memory;  // the memory file
    int saved;   // a copy of what the descriptor named before the run, or -1 for nothing
};

Caught_Stream caught[2] = {{STDOUT_FILENO, -1, -1}, {STDERR_FILENO, -1, -1}};

void catch_streams() {
    // Text still in the buffers belongs to the real streams and must leave before the descriptors
    // are switched.
    std::fflush(stdout);
    std::fflush(stderr);
    for (Caught_Stream& s : caught) {
        if (s.memory < 0) s.memory = memfd_create("zorvet-stream", 0);
        // ftruncate does not move the offset; without the lseek the next output would start behind
        // a gap of zero bytes.
        if (s.memory < 0 || ftruncate(s.memory, 0) != 0 || lseek(s.memory, 0, SEEK_SET) != 0)
            std::abort();
        s.saved = dup(s.fd);
        if (dup2(s.memory, s.fd) < 0) std::abort();
    }
}

std::string release_streams() {
    // Flushed while the descriptors still name the memory files, or the last output would miss the
    // result.
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    for (Caught_Stream& s : caught) {
        if (s.saved >= 0) {
            if (dup2(s.saved, s.fd) < 0) std::abort();
            close(s.saved);
        } else {
            close(s.fd);
        }
        // The duplicated descriptor shares its offset with memory, so the position after the run
        // is the number of bytes written.
        const off_t n = lseek(s.memory, 0, SEEK_CUR);
        std::string part(static_cast<std::size_t>(n), '\0');
        if (n > 0 && pread(s.memory, part.data(), part.size(), 0) != n) std::abort();
        text += part;
        text += s.fd == STDOUT_FILENO ? "--- standard error:\n" : "";
    }
    return text;
}

}  // namespace

// The results point into data, which must outlive them. The bytes 05 03 02 00 61 62 63 give flags
// 5, run 3, the info text "ab" and the text "c".
Check_Input split_check_input(const std::uint8_t* data, std::size_t size) {
    Check_Input in;
    std::size_t at = 0;
    if (at < size) in.flags = data[at++];
    if (at < size) in.run = data[at++];
    std::size_t length = 0;
    // A single byte left over is no length; it becomes the text.
    if (at + 2 <= size) {
        length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at += 2;
    }
    if (length == 0xFFFF) {
        in.info_kind = Info_File::directory;
    } else if (length == 0xFFFE) {
        in.info_kind = Info_File::empty;
    } else if (length > 0) {
        in.info_kind = Info_File::text;
        in.info = data + at;
        // A length beyond the input is cut to what is left, and the text is then empty.
        in.info_size = length < size - at ? length : size - at;
        at += in.info_size;
    }
    in.text = data + at;
    in.text_size = size - at;
    return in;
}

std::string check_run(const std::uint8_t* data, std::size_t size, bool plain_runs) {
    const Check_Input in = split_check_input(data, size);
    catch_streams();
    start_fresh_run();
    set_options(in);
    set_plain_runs(plain_runs);
    const bool seekable = (in.run & 128) == 0;
    // With two files the same bytes are checked under two names, so state carried from one file
    // into the next takes part.
    const int files = (in.run & 64) != 0 ? 2 : 1;
    for (int i = 0; i < files; ++i) {
        std::FILE* f = open_bytes(in.text, in.text_size, seekable);
        check_stream(f, i == 0 ? "a.tex" : "b.tex");
        std::fclose(f);
    }
    std::string text = release_streams();
    char counts[64];
    // The counts join the text, so runs that print the same but count differently still compare as
    // different.
    std::snprintf(counts, sizeof counts, "--- errors %lld, bad tokens %lld\n", n_errors,
                  get_bad_token_count());
    return text + counts;
}

}  // namespace zorvet
