/*
 * Feeds bytes one at a time to a UTF-8 box and checks the verdict each one draws: 0 while a
 * sequence is open, its length when it is complete, a negative value for a fault. The box carries
 * state from byte to byte, so it is cleared before its first use. Validity, flushing and the bulk
 * rules are then checked on boxes fed the same way.
 */
#include "src/utf8.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zorvet {
namespace {

struct Case {
    const char* name;
    std::vector<int> bytes;
    std::vector<int> verdicts;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The box is taken by reference, so its state outlives the call and a later flush or feed goes on
// from there.
std::vector<int> feed(utf8_box& box, const std::vector<int>& bytes) {
    std::vector<int> out;
    for (int b : bytes) out.push_back(box_utf8(b, &box));
    return out;
}

class BoxVerdicts : public testing::TestWithParam<Case> {};

// A byte that breaks a sequence is held, and verdicts then lag by one byte. For 'x', C3, 'y', A9,
// 'z': 'y' draws -1 for C3, A9 draws the 1 of the held 'y', and 'z' draws the -1 of A9. The lag
// ends when a held lead byte is continued, as the last A9 after C3 shows by drawing 2.
TEST_P(BoxVerdicts, AnswerEachByte) {
    utf8_box box{};
    clear_utf8_box(&box);
    EXPECT_EQ(feed(box, GetParam().bytes), GetParam().verdicts);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sequences, BoxVerdicts,
    testing::Values(
        Case{"ascii", {'a', 'b', 0x7F}, {1, 1, 1}},
        Case{"two_bytes", {0xC3, 0xA9}, {0, 2}},
        Case{"four_bytes", {0xF0, 0x9F, 0x98, 0x80}, {0, 0, 0, 4}},
        Case{"broken_after_two_holds_the_breaker", {0xE2, 0x82, 'a', 'b'}, {0, 0, -2, 1}},
        Case{"lone_continuation_holds_nothing", {0xA9, 'a'}, {-1, 1}},
        Case{"fault_reported_one_byte_late", {'x', 0xC3, 'y', 0xA9, 'z'}, {1, 0, -1, 1, -1}},
        Case{"lag_ends_when_held_byte_opens", {0xC3, 'a', 'b', 0xC3, 0xA9}, {0, -1, 1, 1, 2}},
        Case{"fe_and_ff", {0xFE, 0xFF}, {-1, -1}},
        Case{"nul_is_a_fault", {0x00, 'a'}, {-1, 1}},
        Case{"overlong_nul_passes", {0xC0, 0x80}, {0, 2}},
        Case{"surrogate_passes", {0xED, 0xA0, 0x80}, {0, 0, 3}},
        Case{"above_unicode_passes", {0xF4, 0x90, 0x80, 0x80}, {0, 0, 0, 4}},
        Case{"five_bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0, 0, 0, 0, 5}},
        Case{"six_bytes", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0, 0, 0, 0, 0, 6}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(BoxValidity, ShortestFormsOnly) {
    struct V {
        std::vector<int> bytes;
        int valid;
    };
    // The box passes all of these, so the range check is a separate step. ED A0 80 is the
    // surrogate D800, F4 90 80 80 is 110000, just above Unicode, and C1 BF is 7F, which fits in
    // one byte. C0 80, the two-byte form of NUL, is the one overlong form accepted here.
    for (const V& v : std::vector<V>{{{0xC0, 0x80}, 1},
                                     {{0xED, 0xA0, 0x80}, 0},
                                     {{0xF4, 0x90, 0x80, 0x80}, 0},
                                     {{0xC1, 0xBF}, 0},
                                     {{0xC3, 0xA9}, 1},
                                     {{0xE2, 0x82, 0xAC}, 1},
                                     {{'a'}, 1}}) {
        utf8_box box{};
        clear_utf8_box(&box);
        feed(box, v.bytes);
        EXPECT_EQ(is_Unicode_utf8(&box), v.valid) << v.bytes[0];
    }
}

TEST(BoxFlush, JudgesWhatIsLeft) {
    utf8_box box{};
    clear_utf8_box(&box);
    EXPECT_EQ(flush_utf8_box(&box), -1) << "a box never fed";
    feed(box, {0xE2, 0x82});
    EXPECT_EQ(flush_utf8_box(&box), -2);
    feed(box, {0xC3, 'a'});  // 'a' is held
    EXPECT_EQ(flush_utf8_box(&box), 1);
    // The box is not cleared between steps, so each flush has to leave it ready. Here the held C3
    // is itself an unfinished sequence of one byte, hence -1.
    feed(box, {0xC3, 0xC3});  // the second lead byte is held
    EXPECT_EQ(flush_utf8_box(&box), -1);
}

}  // namespace
}  // namespace zorvet

namespace zorvet {
namespace {

// The rules that plain runs take many bytes by agree with the box fed byte
// by byte: from every state in which ASCII passes, an ASCII byte draws 1,
// and a whole sequence of each length draws no fault and leaves the box
// idle or holding as utf8_box_take_run says.
TEST(BoxBulkRules, AgreeWithByteByByte) {
    // A length of 0 marks a byte that cannot lead, and it must draw a fault alone. Otherwise n - 1
    // continuation bytes follow: E2 has length 3, so two bytes of 80 end with verdict 3.
    for (int lead = 0x80; lead < 0x100; ++lead) {
        const int n = utf8_sequence_length(static_cast<unsigned char>(lead));
        utf8_box box{};
        clear_utf8_box(&box);
        int verdict = box_utf8(lead, &box);
        for (int i = 1; i < n; ++i) verdict = box_utf8(0x80, &box);
        if (n == 0)
            EXPECT_LT(verdict, 0) << lead;
        else
            EXPECT_EQ(verdict, n) << lead;
    }
    for (int held : {0, int{'a'}, int{'~'}}) {
        for (int with_sequence = 0; with_sequence < 2; ++with_sequence) {
            utf8_box box{};
            clear_utf8_box(&box);
            if (held != 0) {
                box_utf8(0xA9, &box);  // a fault: the next byte is held
                box_utf8(held, &box);
            }
            ASSERT_TRUE(utf8_box_passes_ascii(&box));
            // Copied before the run, so that both boxes start from the same state: one goes byte
            // by byte, the other takes the run in one step.
            utf8_box bulk = box;
            EXPECT_EQ(box_utf8('x', &box), 1);
            unsigned char last = 'x';
            if (with_sequence != 0) {
                // The verdict depends on the start: 0 from an idle box, or 1 for the held 'x' when
                // verdicts lag.
                EXPECT_GE(box_utf8(0xC3, &box), 0);
                EXPECT_GE(box_utf8(0xA9, &box), 0);
                EXPECT_EQ(box_utf8('y', &box), 1);
                last = 'y';
            }
            utf8_box_take_run(&bulk, last, with_sequence != 0);
            EXPECT_EQ(bulk.pending, box.pending) << held << with_sequence;
            EXPECT_EQ(bulk.received, box.received);
            // The held byte is compared only while something is pending; otherwise the two boxes
            // may differ in it.
            if (box.pending != 0) {
                EXPECT_EQ(bulk.held, box.held);
            }
        }
    }
}

}  // namespace
}  // namespace zorvet
