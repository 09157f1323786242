#include "src/platform.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zorvet {
namespace {

// The scanner's temporary file: written, read back from an offset, then
// read as a stream from its start.
TEST(TemporaryFile, KeepsTheBytesWrittenAndReadsThemAgain) {
    const int fd = open_temporary_file();
    ASSERT_GE(fd, 0);
    const std::string bytes = std::string("a\r\n\x1a\0b", 6) + std::string(100000, 'x');
    ASSERT_TRUE(write_all(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    unsigned char part[6];
    ASSERT_TRUE(read_all_at(fd, part, sizeof part, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part), sizeof part), bytes.substr(0, 6));
    EXPECT_FALSE(read_all_at(fd, part, sizeof part, bytes.size() - 2)) << "a short read is a fault";
    std::FILE* in = reopen_from_start(fd);
    ASSERT_NE(in, nullptr);
    std::string back(bytes.size() + 1, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), in));
    std::fclose(in);
    EXPECT_EQ(back, bytes);
}

TEST(OpenFiles, AFolderOpensAsNoFile) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(open_input_file(folder.c_str()), nullptr);
    EXPECT_EQ(open_regular_file(folder.c_str()), nullptr);
    EXPECT_EQ(open_input_file("no-such-file-zorvet.tex"), nullptr);
}

#ifdef _WIN32
// The arguments as UTF-8; an unpaired surrogate, which a Windows file name
// may hold, as its three-byte form, so that the name opens again.
TEST(WindowsArguments, UTF16BecomesUTF8AndUnpairedSurrogatesSurvive) {
    wchar_t a0[] = L"zorvet.exe", a1[] = L"\u00dcbung.tex", a2[] = L"a\xD83D\xDE00.tex",
            a3[] = L"x\xD800y", a4[] = L"\xDC00";
    wchar_t* argv[] = {a0, a1, a2, a3, a4, nullptr};
    char** args = arguments_from_utf16(5, argv);
    ASSERT_NE(args, nullptr);
    EXPECT_STREQ(args[0], "zorvet.exe");
    EXPECT_STREQ(args[1],
                 "\xc3\x9c"
                 "bung.tex");
    EXPECT_STREQ(args[2], "a\xf0\x9f\x98\x80.tex");
    EXPECT_STREQ(args[3], "x\xed\xa0\x80y");
    EXPECT_STREQ(args[4], "\xed\xb0\x80");
    EXPECT_EQ(args[5], nullptr);
}
#endif

}  // namespace
}  // namespace zorvet
