// Token stack (push, pop, yank, overflow, debug dump) and the end-of-file
// report that hands the stack to the reduction.
#include "src/stack.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/balance.hpp"
#include "src/fromstack.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

// Writes the global current token, which is what stack_token() pushes. The default type serves for
// openers and closers alike, since the pairing tests push both as Other.
void set_token(const char* text, long long line, long long number, int type = Other) {
    token.type = type;
    std::snprintf(token.text, sizeof token.text, "%s", text);
    token.line = line;
    token.number = number;
}

// Overwrites the current token before pushing it. A number of 0 stands for "same as the line":
// push("{", 3) gives number 3, push("{", 3, 10) gives number 10.
void push(const char* text, long long line, long long number = 0) {
    set_token(text, line, number == 0 ? line : number);
    stack_token();
}

// Starts a fresh "file": names it, empties the message list and the stack.
void new_file(const char* name = "t.tex") {
    file_name = name;
    // Lifts the silence that a Fatal report leaves behind; without it, a test that runs after the
    // overflow test in the same process would see no reports. The count n_errors runs on, so tests
    // compare it with a value read beforehand.
    init_message_list();
    init_token();
    init_stack();
}

std::string text_of(int i) {
    return stack[i].text;
}

TEST(Stack, InitEmpties) {
    new_file();
    push("{", 1);
    push("{", 2);
    EXPECT_EQ(_stp, 2);
    init_stack();
    EXPECT_EQ(_stp, 0);
}

TEST(Stack, PushCopiesWholeToken) {
    new_file();
    set_token(R"(\begin{figure})", 7, 42, BeginEnv);
    stack_token();
    ASSERT_EQ(_stp, 1);
    // Changing the current token does not change the entry.
    set_token("}", 8, 43, CloseBrace);
    EXPECT_EQ(stack[0].type, BeginEnv);
    EXPECT_STREQ(stack[0].text, R"(\begin{figure})");
    EXPECT_EQ(stack[0].line, 7);
    EXPECT_EQ(stack[0].number, 42);
}

TEST(Stack, PushAndPop) {
    new_file();
    push("{", 1);
    push(R"(\[)", 2);
    push("$", 3);
    ASSERT_EQ(_stp, 3);
    EXPECT_EQ(text_of(0), "{");
    EXPECT_EQ(text_of(1), R"(\[)");
    EXPECT_EQ(text_of(2), "$");
    unstack_top_of_stack();
    EXPECT_EQ(_stp, 2);
    EXPECT_EQ(text_of(_stp - 1), R"(\[)");
    unstack_top_of_stack();
    unstack_top_of_stack();
    EXPECT_EQ(_stp, 0);
    push("}", 4);
    EXPECT_EQ(_stp, 1);
    EXPECT_EQ(text_of(0), "}");
}

TEST(Stack, YankMovesUpperEntriesDown) {
    new_file();
    const char* texts[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) push(texts[i], i + 1);
    yank_stack_entry(1);  // b
    ASSERT_EQ(_stp, 4);
    EXPECT_EQ(text_of(0), "a");
    EXPECT_EQ(text_of(1), "c");
    EXPECT_EQ(stack[1].line, 3);
    EXPECT_EQ(text_of(2), "d");
    EXPECT_EQ(text_of(3), "e");
    yank_stack_entry(3);  // top: e
    ASSERT_EQ(_stp, 3);
    EXPECT_EQ(text_of(2), "d");
    yank_stack_entry(0);  // bottom: a
    ASSERT_EQ(_stp, 2);
    EXPECT_EQ(text_of(0), "c");
    EXPECT_EQ(text_of(1), "d");
}

TEST(StackDeathTest, UnderflowIsInternalError) {
    new_file();
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test and the
    // stack here is still empty for the second check.
    EXPECT_EXIT(unstack_top_of_stack(), testing::ExitedWithCode(1),
                "internal error stack underflow");
    EXPECT_EXIT(unstack_top_of_stack(), testing::ExitedWithCode(1), R"(in "stack", line 42)");
}

TEST(StackDeathTest, YankOfNonExistingEntryIsInternalError) {
    new_file();
    push("{", 1);
    push("{", 2);
    // With two entries, only 0 and 1 are valid. The list takes the value below them, the first
    // free slot, the one after it, and the two values at the upper limit of _stp.
    for (int n : {-1, 2, 3, 63, 64}) {
        EXPECT_EXIT(yank_stack_entry(n), testing::ExitedWithCode(1),
                    "internal error non-existing stack entry yanked")
            << n;
    }
    EXPECT_EXIT(yank_stack_entry(2), testing::ExitedWithCode(1), R"(in "stack", line 47)");
    init_stack();
    EXPECT_EXIT(yank_stack_entry(0), testing::ExitedWithCode(1), "non-existing stack entry yanked");
}

// The stack holds 63 real entries. The 64th push raises _stp to 64 but leaves stack[63] unwritten,
// and reports once. From then on neither pushes nor reports have any effect until new_file()
// resets both.
TEST(Stack, OverflowIsFatalAndFreezes) {
    new_file();
    long long errors_before = n_errors;
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 63; ++i) push("{", i);
    std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(_stp, 63);
    EXPECT_EQ(n_errors, errors_before);

    // The 64th push: a Fatal report without a token, with the current line.
    testing::internal::CaptureStdout();
    push("{", 64);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "t.tex:64: >>>> stack overflow\n");
    EXPECT_EQ(_stp, 64);
    EXPECT_EQ(n_errors, errors_before + 1);

    // The top is the never-written empty record.
    const Token& top = stack[_stp - 1];
    EXPECT_EQ(top.type, 0);
    EXPECT_STREQ(top.text, "");
    EXPECT_EQ(top.line, 0);
    EXPECT_EQ(top.number, 0);
    // It pairs with nothing, so a "}" would not pop it, and pushes are ignored.
    for (const char* closer : {"}", "$", R"(\))", R"(\])", R"(\end{figure})"})
        EXPECT_EQ(is_balanced_pair(top.text, closer), 0) << closer;
    EXPECT_EQ(is_stack_pair(0, _stp - 1), 0);
    testing::internal::CaptureStdout();
    push("}", 65);
    push("{", 66);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(_stp, 64);
    EXPECT_STREQ(stack[63].text, "");

    // End of file: every later report of the file is dropped.
    testing::internal::CaptureStdout();
    report_from_stack();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(n_errors, errors_before + 1);
    EXPECT_EQ(_stp, 64);

    // The next file starts with an empty stack and reports normally.
    new_file("u.tex");
    EXPECT_EQ(_stp, 0);
    push("}", 3);
    testing::internal::CaptureStdout();
    report_from_stack();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "u.tex:3: Error: unmatched }\n");
    // Slot 63 must still be empty, because the next overflow exposes it as the top entry again.
    EXPECT_STREQ(stack[63].text, "");
}

TEST(Stack, PrintEmptyStack) {
    new_file();
    testing::internal::CaptureStdout();
    print_stack("test");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "stack at test, stp = 0:\nend of stack\n");
}

TEST(Stack, PrintStackShowsOctalAddressesAndTop) {
    new_file();
    push("{", 3, 10);
    push(R"(\begin{figure})", 5, 17);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "stack at here, stp = 2:\n"
                  "stack[0] = (%" PRIoPTR
                  ", 3:10, '{')\n"
                  "stack[1] = (%" PRIoPTR
                  ", 5:17, '\\begin{figure}') TOS\n"
                  "end of stack\n",
                  reinterpret_cast<std::uintptr_t>(&stack[0]),
                  reinterpret_cast<std::uintptr_t>(&stack[1]));
    testing::internal::CaptureStdout();
    print_stack("here");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// end-of-file report

TEST(FromStack, IsStackPairTakesLowerEntryAsOpener) {
    new_file();
    push("{", 1);
    push(R"(\[)", 2);
    push("}", 3);
    push("$", 4);
    push("$", 5);
    // Only the two named entries count: slots 0 and 2 pair although another opener lies between
    // them. Slots 3 and 4 pair because "$" both opens and closes.
    EXPECT_EQ(is_stack_pair(0, 2), 1);
    EXPECT_EQ(is_stack_pair(0, 1), 0);
    EXPECT_EQ(is_stack_pair(1, 2), 0);
    EXPECT_EQ(is_stack_pair(3, 4), 1);
    EXPECT_EQ(is_stack_pair(2, 3), 0);
}

TEST(FromStack, ReportUnmatchedShowsTextAndLine) {
    new_file();
    push(R"(\begin{figure})", 12);
    long long errors_before = n_errors;
    testing::internal::CaptureStdout();
    report_unmatched(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "t.tex:12: Error: unmatched \\begin{figure}\n");
    EXPECT_EQ(n_errors, errors_before + 1);
}

struct From_Stack_Case {
    const char* name;
    std::vector<const char*> texts;  // bottom to top; entry i stands on line i + 1
    const char* output;
};

const From_Stack_Case from_stack_cases[] = {
    {"empty", {}, ""},
    {"lone closer", {"}"}, "t.tex:1: Error: unmatched }\n"},
    {"stray display math", {"{", R"(\[)", "}"}, "t.tex:2: Error: unmatched \\[\n"},
    {"crossing environments",
     {R"(\begin{figure})", R"(\begin{table})", R"(\end{figure})", R"(\end{table})"},
     "t.tex:1: Error: unmatched \\begin{figure}\nt.tex:3: Error: unmatched \\end{figure}\n"},
    {"two strays", {"}", "{"}, "t.tex:1: Error: unmatched }\nt.tex:2: Error: unmatched {\n"},
};

TEST(FromStack, ReportsUnmatchedEntries) {
    for (const From_Stack_Case& c : from_stack_cases) {
        new_file();
        long long line = 1;
        for (const char* text : c.texts) push(text, line++);
        int stp_before = _stp;
        testing::internal::CaptureStdout();
        report_from_stack();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(_stp, stp_before) << c.name;  // the stack is left as it was
    }
}

// 63 entries are the most the stack takes without overflow. Nothing cancels, so each one draws an
// error, bottom first. Errors print at once and are not held to the limit on stored warnings.
TEST(FromStack, SixtyThreeOpenBracesInLineOrder) {
    new_file();
    for (int i = 1; i <= 63; ++i) push("{", i);
    std::string expected;
    for (int i = 1; i <= 63; ++i)
        expected += "t.tex:" + std::to_string(i) + ": Error: unmatched {\n";
    long long errors_before = n_errors;
    testing::internal::CaptureStdout();
    report_from_stack();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(n_errors, errors_before + 63);
}

}  // namespace
}  // namespace zorvet
