// One whole run of the checker on an input of the check targets, and the
// layout of that input. The whole-run target compiles this twice: once with
// the checker, once in a namespace of its own with the checker on the
// reference scanner, so that both run in one process.
//
// Input layout:
//   byte 0   option flags: 1 -!, 2 -A, 4 -u, 8 -U, 16 -a^, 32 -a_, 64 -a#, 128 -ab
//   byte 1   bits 0-5 the -m number (63: the largest int); 64: the input is
//            checked a second time as the next file of the run; 128: the
//            input cannot seek, like a pipe
//   byte 2-3 length of the info file, little-endian: 0 none, 0xFFFF a
//            directory, 0xFFFE an empty file, else that many of the next bytes
//   the rest: the input file
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harness.hpp"

namespace zorvet {

struct Check_Input {
    std::uint8_t flags = 0;
    std::uint8_t run = 0;
    Info_File info_kind = Info_File::absent;
    const std::uint8_t* info = nullptr;
    std::size_t info_size = 0;
    const std::uint8_t* text = nullptr;
    std::size_t text_size = 0;
};

Check_Input split_check_input(const std::uint8_t* data, std::size_t size);

// Checks the input's file (twice with byte 1's flag 64) as a fresh run of
// the program under its options, with or without plain runs, reading the
// ".zorvet" already placed in the working folder. Returns what the run wrote
// on standard output, then on standard error, then its error and bad-token
// counts.
std::string check_run(const std::uint8_t* data, std::size_t size, bool plain_runs);

// Runs two checks of the input in a private folder that holds its
// ".zorvet", and aborts, showing what each wrote, when they differ.
template <class First, class Second>
void expect_same_checks(const std::uint8_t* data, std::size_t size, First first, Second second,
                        const char* what, const char* first_name, const char* second_name) {
    const Check_Input in = split_check_input(data, size);
    enter_private_folder();
    place_info_file(in.info_kind, in.info, in.info_size);
    const std::string a = first(data, size), b = second(data, size);
    leave_private_folder();
    if (a == b) return;
    std::fprintf(harness_log(), "%s differ\n--- %s:\n%s--- %s:\n%s", what, first_name, a.c_str(),
                 second_name, b.c_str());
    std::abort();
}

}  // namespace zorvet
