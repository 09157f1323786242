// The checker page's entry point: one run of the program on one document
// held in memory, with its option arguments and an optional info file.
#pragma once

#include <cstddef>

inline constexpr std::size_t place_fields = 8;  // numbers a place

extern "C" {

// Writes the document under `name` and, when `info` is not null, the info
// file into an empty working folder, then runs the program as
// "zorvet OPTIONS... NAME". `options` holds the option arguments separated
// by blanks. Standard output and standard error go to the module's streams;
// the result is the exit status. A run that ends the program early (a
// command-line fault, a fatal scanner condition, an internal error) leaves
// through exit() with its status instead.
int zorvet_check(const char* options, const char* name, const unsigned char* doc,
                 std::size_t doc_len, const char* info, std::size_t info_len,
                 std::size_t max_places);

// The places of the first `max_places` findings of the last check that
// returned, in the order printed: zorvet_place_count() records of
// place_fields numbers each, as zorvet-json gives them (line; 1 when placed,
// else 0 and the rest 0; offset; length; column; end_column; column_utf16;
// end_column_utf16). None after a run that left through exit().
const double* zorvet_places();
std::size_t zorvet_place_count();
}
