// What the checker prints for a text checked as a file of its own ("in.tex"),
// for the unit tests that compare whole outputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "src/zorvet.hpp"

namespace zorvet {

inline std::string check_output(const std::string& text) {
    std::FILE* in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    testing::internal::CaptureStdout();
    check_stream(in, "in.tex");
    std::fflush(stdout);
    std::fclose(in);
    return testing::internal::GetCapturedStdout();
}

}  // namespace zorvet
