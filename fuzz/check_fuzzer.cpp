// Fuzz target: the whole checker on one input file, with an option set and a
// ".zorvet" taken from the input's first bytes (the layout is in
// fuzz/check_run.hpp). Every input is checked twice, once taking runs of
// plain tokens at once and once token by token; the two runs must write the
// same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/check_run.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    const Check_Input in = split_check_input(data, size);
    enter_private_folder();
    place_info_file(in.info_kind, in.info, in.info_size);
    const std::string fast = check_run(data, size, true);
    const std::string plain = check_run(data, size, false);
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
