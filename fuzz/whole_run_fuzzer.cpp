// Fuzz target: the whole checker against the same checker built on the
// reference scanner (the longest match without fast paths, and no plain
// runs), on inputs laid out as for the check target (fuzz/check_run.hpp):
// a document, an option set and a ".zorvet". Both runs must write the same
// standard output and error and count the same errors and bad tokens.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/check_run.hpp"
#include "fuzz/harness.hpp"

// The copy of the checker on the reference scanner: fuzz/CMakeLists.txt
// compiles its units with the namespace renamed to this.
namespace ZORVET_REFERENCE_COPY {
std::string check_run(const std::uint8_t* data, std::size_t size, bool plain_runs);
}  // namespace ZORVET_REFERENCE_COPY

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zorvet::init_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    const Check_Input in = split_check_input(data, size);
    enter_private_folder();
    place_info_file(in.info_kind, in.info, in.info_size);
    const std::string ours = check_run(data, size, true);
    const std::string reference = ZORVET_REFERENCE_COPY::check_run(data, size, true);
    leave_private_folder();
    if (ours != reference) {
        std::fprintf(harness_log(),
                     "the checker and the checker on the reference scanner differ\n"
                     "--- the checker:\n%s--- on the reference scanner:\n%s",
                     ours.c_str(), reference.c_str());
        std::abort();
    }
    return 0;
}
