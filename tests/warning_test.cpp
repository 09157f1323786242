/*
 * Checks how reports reach standard output: errors print at once, while warnings are stored until
 * produce_messages() writes them in order of token number. The fixture starts each test with an
 * empty list and reads n_errors first, because that count is not reset between files.
 */
#include "src/warning.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/zorvet.hpp"

namespace zorvet {
namespace {

// The text is copied with strcpy, so it must fit the token's text field.
Token make(long long line, long long number, const char* text) {
    Token t{};
    t.type = Other;
    std::strcpy(t.text, text);
    t.line = line;
    t.number = number;
    return t;
}

class MessageList : public testing::Test {
  protected:
    void SetUp() override {
        file_name = "f.tex";
        init_message_list();
        errors_before = n_errors;
        init_token();
    }
    long long errors_before = 0;
};

// The warnings carry numbers 30, 5 and 5. They come out as w2, w3, w1: sorted by number, with
// equal numbers in order of arrival. Only the error is counted.
TEST_F(MessageList, ErrorsAtOnceWarningsSortedByTokenNumber) {
    testing::internal::CaptureStdout();
    Token late = make(3, 30, "b");
    Token early = make(1, 5, "a");
    Token same = make(1, 5, "c");
    report(Warning, "w1 %s", &late);
    report(Warning, "w2 %s", &early);
    report(Error, "e %s!", &late);
    report(Warning, "w3 %s", &same);
    produce_messages();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "f.tex:3: Error: e b!\n"
              "f.tex:1: Warning: w2 a\n"
              "f.tex:1: Warning: w3 c\n"
              "f.tex:3: Warning: w1 b\n");
    EXPECT_EQ(n_errors, errors_before + 1);
}

// Nineteen warnings are kept. The 20th turns into an error on its own line, 20, and the later ones
// are dropped. That error and the explicit one make the count 2.
TEST_F(MessageList, TwentiethWarningBecomesCountedOverflowError) {
    testing::internal::CaptureStdout();
    Token t[25];
    for (int i = 0; i < 25; ++i) {
        t[i] = make(i + 1, i + 1, "x");
        report(Warning, "w %s", &t[i]);
    }
    report(Error, "still printed", &t[0]);
    produce_messages();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("f.tex:1: Error: still printed\n"), 0u);
    EXPECT_NE(out.find("f.tex:19: Warning: w x\nf.tex:20: Error: >>>> too many messages\n"),
              std::string::npos);
    EXPECT_EQ(out.find("f.tex:21:"), std::string::npos);
    EXPECT_EQ(n_errors, errors_before + 2);
}

// A warning stored before the Fatal still comes out, but reports after it are dropped and not
// counted until init_message_list().
TEST_F(MessageList, FatalSilencesTheRestOfTheFile) {
    testing::internal::CaptureStdout();
    Token t = make(2, 2, "x");
    report(Warning, "kept %s", &t);
    report(Fatal, "fatal %s", &t);
    report(Error, "dropped", &t);
    report(Warning, "dropped", &t);
    report(Error, "dropped", nullptr);
    produce_messages();
    init_message_list();
    report(Error, "next file %s", &t);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "f.tex:2: Error: fatal x\n"
              "f.tex:2: Warning: kept x\n"
              "f.tex:2: Error: next file x\n");
    EXPECT_EQ(n_errors, errors_before + 2);
}

TEST_F(MessageList, ReportWithoutTokenPrintsBareTextAndCounts) {
    testing::internal::CaptureStdout();
    token.line = 7;
    // Without a token the format is printed unexpanded, with the current token's line, and counts
    // as an error even at level Warning.
    report(Warning, "literal %s text", nullptr);
    Token nowhere = make(0, 1, "x");
    report(Warning, "no place %s", &nowhere);
    produce_messages();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "f.tex:7: literal %s text\n"
              "Warning: no place x\n");
    EXPECT_EQ(n_errors, errors_before + 1);
}

}  // namespace
}  // namespace zorvet
