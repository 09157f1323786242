// Fuzz target: the whole checker on one input file, with an option set and a
// ".zorvet" taken from the input's first bytes. Every input is checked twice,
// once taking runs of plain tokens at once and once token by token; the two
// outputs must be the same.
//
// Input layout:
//   byte 0   option flags: 1 -!, 2 -A, 4 -u, 8 -U, 16 -a^, 32 -a_, 64 -a#, 128 -ab
//   byte 1   bits 0-5 the -m number (63: the largest int); 64: the input is
//            checked a second time as the next file of the run; 128: the
//            input cannot seek, like a pipe
//   byte 2-3 length of the info file, little-endian: 0 none, 0xFFFF a
//            directory, 0xFFFE an empty file, else that many of the next bytes
//   the rest: the input file
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/harness.hpp"
#include "src/gettoken.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

struct Input {
    std::uint8_t flags = 0;
    std::uint8_t run = 0;
    Info_File info_kind = Info_File::absent;
    const std::uint8_t* info = nullptr;
    std::size_t info_size = 0;
    const std::uint8_t* text = nullptr;
    std::size_t text_size = 0;
};

Input split(const std::uint8_t* data, std::size_t size) {
    Input in;
    std::size_t at = 0;
    if (at < size) in.flags = data[at++];
    if (at < size) in.run = data[at++];
    std::size_t length = 0;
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
        in.info_size = length < size - at ? length : size - at;
        at += in.info_size;
    }
    in.text = data + at;
    in.text_size = size - at;
    return in;
}

void set_options(const Input& in) {
    print_tokens = (in.flags & 1) != 0;
    allow_ASCII96_chars_only = (in.flags & 2) != 0;
    allow_non_UTF8_chars = (in.flags & 4) != 0;
    allow_unprot_UTF8 = (in.flags & 8) != 0;
    allow_up_outside_math = (in.flags & 16) != 0;
    allow_down_outside_math = (in.flags & 32) != 0;
    allow_strange_hash = (in.flags & 64) != 0;
    allow_blank_after_command = (in.flags & 128) != 0;
    const int m = in.run & 63;
    max_nls_in_math = m == 63 ? INT_MAX : m;
}

int output = -1;  // memory file behind standard output

// One run over the input's files; returns what it wrote on standard output
// followed by the run-wide counts.
std::string run_once(const Input& in, bool plain_runs) {
    std::fflush(stdout);
    if (ftruncate(output, 0) != 0 || lseek(output, 0, SEEK_SET) != 0) std::abort();
    start_fresh_run();
    set_options(in);
    set_plain_runs(plain_runs);
    const bool seekable = (in.run & 128) == 0;
    const int files = (in.run & 64) != 0 ? 2 : 1;
    for (int i = 0; i < files; ++i) {
        std::FILE* f = open_bytes(in.text, in.text_size, seekable);
        check_stream(f, i == 0 ? "a.tex" : "b.tex");
        std::fclose(f);
    }
    std::fflush(stdout);
    const off_t n = lseek(output, 0, SEEK_CUR);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n > 0 && pread(output, out.data(), out.size(), 0) != n) std::abort();
    char counts[64];
    std::snprintf(counts, sizeof counts, "errors %lld, bad tokens %lld\n", n_errors,
                  get_bad_token_count());
    return out + counts;
}

}  // namespace
}  // namespace zorvet

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    // Standard output goes to a memory file that each run empties first.
    zorvet::output = memfd_create("zorvet-stdout", 0);
    if (zorvet::output < 0 || dup2(zorvet::output, STDOUT_FILENO) < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    const Input in = split(data, size);
    enter_private_folder();
    place_info_file(in.info_kind, in.info, in.info_size);
    const std::string fast = run_once(in, true);
    const std::string plain = run_once(in, false);
    leave_private_folder();
    if (fast != plain) {
        std::fprintf(harness_log(),
                     "the checks with and without plain runs differ\n"
                     "--- with plain runs:\n%s--- token by token:\n%s",
                     fast.c_str(), plain.c_str());
        std::abort();
    }
    return 0;
}
