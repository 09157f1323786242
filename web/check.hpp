// The checker page's entry point: one run of the program on one document
// held in memory, with its option arguments and an optional info file.
#pragma once

#include <cstddef>

extern "C" {

// Writes the document under `name` and, when `info` is not null, the info
// file into an empty working folder, then runs the program as
// "zorvet OPTIONS... NAME". `options` holds the option arguments separated
// by blanks. Standard output and standard error go to the module's streams;
// the result is the exit status. A run that ends the program early (a
// command-line fault, a fatal scanner condition, an internal error) leaves
// through exit() with its status instead.
int zorvet_check(const char* options, const char* name, const unsigned char* doc,
                 std::size_t doc_len, const char* info, std::size_t info_len);
}
