// Line and token numbers, the error count and the bad-token count stay right
// past 2^31: each test starts a count just below the limit of an int.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "src/fromstack.hpp"
#include "src/gettoken.hpp"
#include "src/processtoken.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"
#include "tests/memory_stream.hpp"

namespace zorvet {
namespace {

constexpr long long int_limit = INT_MAX;  // 2^31 - 1

class LargeCounts : public testing::Test {
  protected:
    void SetUp() override {
        reset_options();
        n_errors = 0;
        set_bad_token_count(0);
        file_name = "f.tex";
        init_message_list();
    }
    void TearDown() override {
        if (stream_ != nullptr) std::fclose(stream_);
        n_errors = 0;
        set_bad_token_count(0);
    }
    // Binds the text to token fetching with the line and token counts set.
    void start(const std::string& text, long long line, long long number) {
        text_ = text;
        stream_ = memory_stream(text_);
        ASSERT_NE(stream_, nullptr);
        init_get_token(stream_);
        init_process_token();
        token.line = line;
        token.number = number;
    }
    // The rest of the per-file sequence; returns what it printed.
    std::string check_rest() {
        testing::internal::CaptureStdout();
        while (get_token()) process_token();
        report_from_stack();
        produce_messages();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::string text_;
    std::FILE* stream_ = nullptr;
};

TEST_F(LargeCounts, LineAndTokenNumbersGoOnPastTheIntLimit) {
    // The comment and the overly long token take numbers and carry lines.
    start("a\n%c\n\\" + std::string(300, 'x') + "\nb c\n", int_limit - 1, int_limit - 1);
    struct Want {
        const char* text;
        long long line;
        long long number;
    };
    const std::vector<Want> want = {
        {"a", int_limit - 1, int_limit},
        {"\n", int_limit - 1, int_limit + 1},
        // the comment: line 2^31 - 1, number 2^31 + 1
        // the long token: line 2^31, number 2^31 + 2
        {"\n", int_limit + 1, int_limit + 4},
        {"b", int_limit + 2, int_limit + 5},
        {" ", int_limit + 2, int_limit + 6},
        {"c", int_limit + 2, int_limit + 7},
        {"\n", int_limit + 2, int_limit + 8},
    };
    testing::internal::CaptureStdout();
    for (const Want& w : want) {
        ASSERT_EQ(get_token(), 1);
        EXPECT_STREQ(token.text, w.text);
        EXPECT_EQ(token.line, w.line) << w.text;
        EXPECT_EQ(token.number, w.number) << w.text;
    }
    EXPECT_EQ(get_token(), 0);
    EXPECT_EQ(token.line, int_limit + 2) << "the end keeps the last line";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "f.tex:2147483648: overly long token; discarded\n");
}

TEST_F(LargeCounts, FindingsPrintLinesPastTheIntLimit) {
    // Stored warnings, errors printed at once, the unmatched report at the end.
    start("x_1 \\* {\n", int_limit, 0);
    EXPECT_EQ(check_rest(),
              "f.tex:2147483647: Error: incorrect use of \\\n"
              "f.tex:2147483647: Error: unmatched {\n"
              "f.tex:2147483647: Warning: '_' outside math mode\n");
}

TEST_F(LargeCounts, NewlineLimitInMathCountsFromALineNearTheIntLimit) {
    // With -m1 the third line feed inside $...$ is one too many, two lines
    // below the "$"; -m of the largest int allows any number.
    max_nls_in_math = 1;
    start("$a\nb\nc\nd$\n", int_limit, 0);
    EXPECT_EQ(check_rest(), "f.tex:2147483649: Warning: too many newlines in $-$ segment\n");

    init_message_list();
    std::fclose(stream_);
    stream_ = nullptr;
    max_nls_in_math = INT_MAX;
    start("$a\nb\nc\nd$\n", int_limit, 0);
    EXPECT_EQ(check_rest(), "");
}

TEST_F(LargeCounts, ErrorCountGoesOnPastTheIntLimitInTheTotal) {
    char path[] = "/tmp/zorvet-counts-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "}\n", 2), 2);
    close(fd);
    n_errors = int_limit;
    char program[] = "zorvet";
    char* argv[] = {program, path, nullptr};
    testing::internal::CaptureStdout();
    const int status = run(2, argv);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    std::remove(path);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(n_errors, int_limit + 1);
    EXPECT_EQ(out, std::string(path) +
                       ":1: Error: unmatched }\n"
                       "There are 2147483648 errors in total\n");
}

TEST_F(LargeCounts, BadTokenCountGoesOnPastTheIntLimit) {
    // The count is above 32 however large it gets: each bad token is fatal.
    set_bad_token_count(int_limit);
    start(
        "a\x01"
        "b\n",
        1, 0);
    const std::string out = check_rest();
    EXPECT_EQ(get_bad_token_count(), int_limit + 1);
    EXPECT_EQ(out,
              "f.tex:1: too many bad tokens\n"
              "f.tex:1: Warning: bad token \x01\n");
}

}  // namespace
}  // namespace zorvet
