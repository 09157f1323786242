// What the fuzz targets share: each input is checked as a fresh run of the
// program, in a private working folder, with the input as a stream of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The entry points of a target, called by libFuzzer or by the replay program.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zorvet {

// Once per process: makes the private folder (removed at exit) in which the
// ".zorvet" of the inputs is written and read, so no other process sees it.
void init_harness();

// Where the targets write what they found: the standard error of the start,
// kept open even when libFuzzer closes standard error (-close_fd_mask=2).
std::FILE* harness_log();

// Runs the checker with the private folder as working folder; the caller's
// working folder is kept, so libFuzzer's relative paths keep working.
void enter_private_folder();
void leave_private_folder();

// Sets the run-wide state to that of a fresh process: the error count, the
// bad-token count, the option flags, the scanner, plain runs taken.
void start_fresh_run();

// A read stream over the bytes, seekable (fmemopen) or not (a stream that
// cannot tell its position, like a pipe). Never null.
std::FILE* open_bytes(const std::uint8_t* data, std::size_t size, bool seekable);

// An input of the scanner targets: byte 0 holds flags; with flag 16 bytes 1
// to 4 stretch the rest: a piece of it at (bytes 1-2, little-endian, modulo
// its length) of 1 + (byte 3 & 3) bytes stands 1 + 512 * byte 4 times in its
// place. The text stays valid until the next call.
struct Stretched_Input {
    std::uint8_t flags;
    const std::uint8_t* text;
    std::size_t size;
};
Stretched_Input stretch_input(const std::uint8_t* data, std::size_t size);

// Info file kinds chosen by the header of an input.
enum class Info_File { absent, directory, empty, text };

// Puts ".zorvet" into the working folder: absent, a directory, an empty
// file or a file holding the bytes.
void place_info_file(Info_File kind, const std::uint8_t* data, std::size_t size);

}  // namespace zorvet
