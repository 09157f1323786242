// Fuzz target: the whole checker against the same checker built on the
// reference scanner (the longest match without fast paths, and no plain
// runs), on inputs laid out as for the check target (fuzz/check_run.hpp):
// a document, an option set and a ".zorvet". Both runs must write the same
// standard output and error and count the same errors and bad tokens.
#include <cstdint>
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
    expect_same_checks(
        data, size, [](const std::uint8_t* d, std::size_t n) { return check_run(d, n, true); },
        [](const std::uint8_t* d, std::size_t n) {
            return ZORVET_REFERENCE_COPY::check_run(d, n, true);
        },
        "the checker and the checker on the reference scanner", "the checker",
        "on the reference scanner");
    return 0;
}
