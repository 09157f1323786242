// Fuzz target: the whole checker on one input file, with an option set and a
// ".zorvet" taken from the input's first bytes (the layout is in
// fuzz/check_run.hpp). Every input is checked twice, once taking runs of
// plain tokens at once and once token by token; the two runs must write the
// same.
#include <cstdint>

#include "fuzz/check_run.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    expect_same_checks(
        data, size, [](const std::uint8_t* d, std::size_t n) { return check_run(d, n, true); },
        [](const std::uint8_t* d, std::size_t n) { return check_run(d, n, false); },
        "the checks with and without plain runs", "with plain runs", "token by token");
    return 0;
}
