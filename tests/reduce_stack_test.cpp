// Stack reduction: the documented cases for both methods, the edges, and the
// sameness of the memoised exact search with the plain recursion.
#include "src/reduce_stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "src/balance.hpp"

namespace zorvet {
namespace {

using Reducer = void (*)(int, int (*)(int, int), void (*)(int));

// the callbacks

// What the pair test answers from: token texts or a plain matrix.
std::vector<std::string> texts;
const std::vector<std::vector<char>>* matrix = nullptr;  // (*matrix)[i][j], i < j
bool use_matrix = false;

// What the callbacks saw.
std::vector<int> reports;
long long pair_calls = 0;
bool bad_pair_call = false;  // an index out of range or not i < j
int range = 0;               // the indices the callbacks may see: 0 to range-1
constexpr int counted = 16;  // per-pair call counts are kept below this index
int calls_of[counted][counted];

int pair_test(int i, int j) {
    ++pair_calls;
    if (i < 0 || j <= i || j >= range) {
        bad_pair_call = true;
        return 0;
    }
    if (j < counted) ++calls_of[i][j];
    if (use_matrix) return (*matrix)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return is_balanced_pair(texts[static_cast<std::size_t>(i)].c_str(),
                            texts[static_cast<std::size_t>(j)].c_str());
}

void reporter(int i) {
    reports.push_back(i);
}

void reset_record(int n) {
    reports.clear();
    pair_calls = 0;
    bad_pair_call = false;
    range = n;
    for (auto& row : calls_of)
        for (int& c : row) c = 0;
}

std::vector<int> run_texts(Reducer reduce, const std::vector<std::string>& stack) {
    texts = stack;
    use_matrix = false;
    int n = static_cast<int>(stack.size());
    reset_record(n);
    reduce(n, pair_test, reporter);
    return reports;
}

std::vector<int> run_matrix(Reducer reduce, int n, const std::vector<std::vector<char>>& m,
                            int visible = -1) {
    matrix = &m;
    use_matrix = true;
    reset_record(visible < 0 ? n : visible);
    reduce(n, pair_test, reporter);
    return reports;
}

std::vector<std::vector<char>> empty_matrix(int n) {
    return std::vector<std::vector<char>>(static_cast<std::size_t>(n),
                                          std::vector<char>(static_cast<std::size_t>(n), 0));
}

int max_calls_of_one_pair() {
    int most = 0;
    for (auto& row : calls_of)
        for (int c : row) most = c > most ? c : most;
    return most;
}

std::string describe(const std::vector<std::string>& stack) {
    std::string s;
    for (const std::string& t : stack) s += t + " ";
    return s;
}

struct Method {
    const char* name;
    Reducer reduce;
};
const Method exact_methods[] = {{"production", reduce_stack},
                                {"reference", reduce_stack_reference}};

// exact method table

struct Exact_Case {
    std::vector<std::string> stack;  // bottom to top
    std::vector<int> reported;       // indices, in the order of the reports
};

const Exact_Case exact_cases[] = {
    {{"{", R"(\[)", "}"}, {1}},
    {{R"(\()", R"(\])", R"(\))"}, {1}},
    {{R"(\begin{figure})", R"(\begin{table})", R"(\end{figure})"}, {1}},
    {{"$", "{", "$", "}"}, {0, 2}},          // the braces match
    {{"{", R"(\()", "}", R"(\))"}, {0, 2}},  // the \( \) pair matches
    {{R"(\begin{figure})", R"(\begin{table})", R"(\end{figure})", R"(\end{table})"}, {0, 2}},
    {{"{", R"(\()", "{", R"(\))", "}"}, {2}},
    {{R"(\[)", "$", R"(\])", "$"}, {0, 2}},
    {{"}", "{"}, {0, 1}},
    {{"{", "$", R"(\()", "{", "$", R"(\))", "{"}, {0, 1, 3, 4, 6}},
    // Further cases.
    {{"{"}, {0}},
    {{"$", "{"}, {0, 1}},
    {{"{", R"(\[)", R"(\])", "}"}, {}},  // cannot arise (pairs adjacent), still exact
    {{"{", "{", "}"}, {0}},              // tie: the first entry stays unmatched
    {{"{", "$", "}", "$", "}"}, {2}},    // { } around $ } $
    {{"$", "$", "$"}, {0}},              // cannot arise; tie keeps the bottom one unmatched
    {{"$", "{", "$", "{", "$"}, {0, 1, 3}},
    {{"{", "$", "{", "$", "}", "$", "}"}, {3}},
};

TEST(ReduceStackExact, ReportsTheFewestEntries) {
    for (const Method& m : exact_methods)
        for (const Exact_Case& c : exact_cases) {
            EXPECT_EQ(run_texts(m.reduce, c.stack), c.reported)
                << m.name << ": " << describe(c.stack);
            EXPECT_FALSE(bad_pair_call) << m.name << ": " << describe(c.stack);
        }
}

TEST(ReduceStackExact, CountZeroCallsNothing) {
    for (const Method& m : exact_methods) {
        EXPECT_TRUE(run_texts(m.reduce, {}).empty()) << m.name;
        EXPECT_EQ(pair_calls, 0) << m.name;
        // Negative counts are treated like 0.
        EXPECT_TRUE(run_matrix(m.reduce, -3, empty_matrix(0)).empty()) << m.name;
        EXPECT_EQ(pair_calls, 0) << m.name;
    }
}

TEST(ReduceStackExact, CountOneReportsEntryZero) {
    for (const Method& m : exact_methods) {
        EXPECT_EQ(run_texts(m.reduce, {"$"}), std::vector<int>{0}) << m.name;
        EXPECT_EQ(pair_calls, 0) << m.name;
    }
}

TEST(ReduceStackExact, TwoEntries) {
    for (const Method& m : exact_methods) {
        EXPECT_TRUE(run_texts(m.reduce, {"$", "$"}).empty()) << m.name;
        EXPECT_EQ(run_texts(m.reduce, {"{", "$"}), (std::vector<int>{0, 1})) << m.name;
    }
}

TEST(ReduceStackExact, FifteenUnpairedAllReportedBottomUp) {
    std::vector<std::string> stack(15, "}");
    std::vector<int> all;
    for (int i = 0; i < 15; ++i) all.push_back(i);
    for (const Method& m : exact_methods) EXPECT_EQ(run_texts(m.reduce, stack), all) << m.name;
}

TEST(ReduceStackExact, FifteenDollars) {
    // Worst case of the plain recursion: all 15 entries pair with each other.
    // The tie-breaking leaves the bottom entry unmatched.
    std::vector<std::string> stack(15, "$");
    EXPECT_EQ(run_texts(reduce_stack_reference, stack), std::vector<int>{0});
    long long reference_calls = pair_calls;
    EXPECT_EQ(run_texts(reduce_stack, stack), std::vector<int>{0});
    EXPECT_EQ(pair_calls, 15 * 14 / 2);
    EXPECT_EQ(max_calls_of_one_pair(), 1);
    // The plain recursion makes about 1.35 million calls of the pair test.
    EXPECT_GT(reference_calls, 1300000);
    EXPECT_LT(reference_calls, 1400000);
    RecordProperty("reference_pair_calls", std::to_string(reference_calls));
}

TEST(ReduceStackExact, ProductionAsksEachPairAtMostOnce) {
    for (int n = 1; n <= 15; ++n) {
        auto m = empty_matrix(n);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
        run_matrix(reduce_stack, n, m);
        EXPECT_FALSE(bad_pair_call) << n;
        EXPECT_LE(max_calls_of_one_pair(), 1) << n;
        EXPECT_LE(pair_calls, n * (n - 1) / 2) << n;
    }
}

// greedy method table

constexpr int lone = -1;  // in an expectation: the lone "}" entries, bottom up

struct Greedy_Case {
    std::vector<std::string> upper;  // bottom to top, above the lone entries
    int n_lone;                      // lone "}" entries below
    std::vector<int> reported;       // upper indices and `lone`, in report order
};

const Greedy_Case greedy_cases[] = {
    {{"{", R"(\[)", "}"}, 13, {1, lone}},
    {{"$", "{", "$", "}"}, 12, {1, lone, 3}},          // the two $ match
    {{"{", R"(\()", "}", R"(\))"}, 12, {1, lone, 3}},  // the braces match
    {{R"(\begin{figure})", R"(\begin{table})", R"(\end{figure})", R"(\end{table})"},
     12,
     {1, lone, 3}},
    {{R"(\[)", "$", R"(\])", "$"}, 12, {1, lone, 3}},
    {{"{", "$", R"(\()", "{", "$", R"(\))", "{"}, 9, {2, 3, lone, 0, 5, 6}},
    // Further cases.
    {{R"(\()", R"(\])", R"(\))"}, 13, {1, lone}},
    {{"{", "{", "}"}, 13, {lone, 0}},  // the nearest "{" matches
    {{}, 16, {lone}},
    {{}, 63, {lone}},
};

std::vector<int> expand(const Greedy_Case& c) {
    std::vector<int> out;
    for (int r : c.reported) {
        if (r == lone)
            for (int i = 0; i < c.n_lone; ++i) out.push_back(i);
        else
            out.push_back(c.n_lone + r);
    }
    return out;
}

TEST(ReduceStackGreedy, RemovesTheClosestPairFirst) {
    for (const Greedy_Case& c : greedy_cases) {
        std::vector<std::string> stack(static_cast<std::size_t>(c.n_lone), "}");
        stack.insert(stack.end(), c.upper.begin(), c.upper.end());
        ASSERT_GE(stack.size(), 16u);
        for (const Method& m : exact_methods) {
            EXPECT_EQ(run_texts(m.reduce, stack), expand(c)) << m.name << ": " << describe(stack);
            EXPECT_FALSE(bad_pair_call);
        }
    }
}

TEST(ReduceStackGreedy, SmallestGapOnTheShortenedList) {
    // pair(2,4) has gap 1 and goes first (3 reported); then 0 and 5 are two
    // apart on the shortened list (1 reported); the rest are leftovers.
    auto m = empty_matrix(16);
    m[0][5] = 1;
    m[2][4] = 1;
    std::vector<int> expected = {3, 1};
    for (int i = 6; i < 16; ++i) expected.push_back(i);
    EXPECT_EQ(run_matrix(reduce_stack, 16, m), expected);
}

TEST(ReduceStackGreedy, EqualGapsLowestOpenerFirst) {
    auto m = empty_matrix(16);
    m[3][5] = 1;
    m[0][2] = 1;
    m[10][15] = 1;  // gap 4
    std::vector<int> expected = {1, 4, 11, 12, 13, 14, 6, 7, 8, 9};
    EXPECT_EQ(run_matrix(reduce_stack, 16, m), expected);
}

TEST(ReduceStackGreedy, OnlyTheNearestHitOfAnOpenerCounts) {
    // Opener 0 hits 3 first (gap 2); its later partner 1 is never considered.
    // Opener 1 hits 3 (gap 1) and wins.
    auto m = empty_matrix(16);
    m[0][3] = 1;
    m[0][1] = 0;
    m[1][3] = 1;
    m[0][15] = 1;
    std::vector<int> expected = {2};
    // Left: 0, 4..15; 0 pairs with 15 (gap 11): 4..14 reported, nothing left.
    for (int i = 4; i < 15; ++i) expected.push_back(i);
    EXPECT_EQ(run_matrix(reduce_stack, 16, m), expected);
}

TEST(ReduceStackGreedy, CrossingPairsSettleOppositeToExact) {
    const std::vector<std::vector<std::string>> crossings = {
        {"{", R"(\()", "}", R"(\))"},
        {"$", "{", "$", "}"},
        {R"(\begin{a})", R"(\begin{b})", R"(\end{a})", R"(\end{b})"},
    };
    for (const auto& upper : crossings) {
        // Exact: the pair whose opener lies lower is reported.
        EXPECT_EQ(run_texts(reduce_stack, upper), (std::vector<int>{0, 2})) << describe(upper);
        // Greedy: the pair whose opener lies lower is matched.
        std::vector<std::string> stack(12, "}");
        stack.insert(stack.end(), upper.begin(), upper.end());
        std::vector<int> expected = {13};
        for (int i = 0; i < 12; ++i) expected.push_back(i);
        expected.push_back(15);
        EXPECT_EQ(run_texts(reduce_stack, stack), expected) << describe(upper);
    }
}

TEST(ReduceStackGreedy, SixteenUnpairedReportedBottomUp) {
    std::vector<int> all;
    for (int i = 0; i < 16; ++i) all.push_back(i);
    EXPECT_EQ(run_matrix(reduce_stack, 16, empty_matrix(16)), all);
}

TEST(ReduceStackGreedy, CutToThousandEntries) {
    // Entry 1000 would pair with everything; it must never be asked about.
    for (int n : {1001, 1500}) {
        auto m = empty_matrix(n);
        for (int i = 0; i < 1000; ++i) m[static_cast<std::size_t>(i)][1000] = 1;
        std::vector<int> all;
        for (int i = 0; i < 1000; ++i) all.push_back(i);
        for (const Method& meth : exact_methods) {
            EXPECT_EQ(run_matrix(meth.reduce, n, m, 1000), all) << n;
            EXPECT_FALSE(bad_pair_call) << n;  // no index of 1000 or more
        }
    }
    // 1000 entries in pairs "{" "}" stacked crosswise: 0..499 openers, then
    // 500..999 closers; only adjacent to each other at 499/500.
    std::vector<std::string> stack(500, "{");
    stack.insert(stack.end(), 500, "}");
    stack.push_back("}");  // entry 1000, cut off
    EXPECT_TRUE(run_texts(reduce_stack, stack).empty());
    EXPECT_FALSE(bad_pair_call);
}

// Greedy method: the literal wording against the product

// The greedy method exactly as documented (no early stops).
std::vector<int> literal_greedy(int n, const std::vector<std::vector<char>>& m) {
    std::vector<int> list;
    for (int i = 0; i < n; ++i) list.push_back(i);
    std::vector<int> out;
    for (;;) {
        int best_k = -1, best_d = 0;
        for (int k = 0; k < static_cast<int>(list.size()); ++k)
            for (int l = k + 1; l < static_cast<int>(list.size()); ++l)
                if (m[static_cast<std::size_t>(list[static_cast<std::size_t>(k)])]
                     [static_cast<std::size_t>(list[static_cast<std::size_t>(l)])]) {
                    int d = l - k - 1;
                    if (best_k < 0 || d < best_d) best_k = k, best_d = d;
                    break;
                }
        if (best_k < 0) {
            out.insert(out.end(), list.begin(), list.end());
            return out;
        }
        auto at = list.begin() + best_k;
        list.erase(at);
        for (int i = 0; i < best_d; ++i) {
            out.push_back(list[static_cast<std::size_t>(best_k)]);
            list.erase(list.begin() + best_k);
        }
        list.erase(list.begin() + best_k);
    }
}

TEST(ReduceStackGreedy, SameAsLiteralMethodOnRandomMatrices) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 2000; ++round) {
        int n = std::uniform_int_distribution<int>(16, 80)(rng);
        double density = std::uniform_real_distribution<double>(0.0, 0.4)(rng);
        std::bernoulli_distribution hit(density);
        auto m = empty_matrix(n);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = hit(rng) ? 1 : 0;
        ASSERT_EQ(run_matrix(reduce_stack, n, m), literal_greedy(n, m)) << "round " << round;
        ASSERT_FALSE(bad_pair_call);
    }
}

// exact: memoised search vs plain recursion

// Texts of the delimiter tokens; a stack that can arise from reading a file
// has no entry directly above an entry that it closes.
const char* const alphabet[] = {"{",
                                "}",
                                "$",
                                "$$",
                                R"(\()",
                                R"(\))",
                                R"(\[)",
                                R"(\])",
                                R"(\begin{a})",
                                R"(\end{a})",
                                R"(\begin{b})",
                                R"(\end{b})"};

std::vector<std::string> random_stack(std::mt19937& rng, int n, int letters) {
    std::uniform_int_distribution<int> pick(0, letters - 1);
    std::vector<std::string> stack;
    while (static_cast<int>(stack.size()) < n) {
        std::string t = alphabet[pick(rng)];
        if (!stack.empty() && is_balanced_pair(stack.back().c_str(), t.c_str())) continue;
        stack.push_back(t);
    }
    return stack;
}

TEST(ReduceStackExact, SameAsReferenceOnRandomStacksThatCanArise) {
    // The plain recursion costs up to tens of milliseconds from 13 entries
    // on, so the largest sizes get fewer rounds.
    std::mt19937 rng(1234567);
    int cases = 0;
    int mixed = 0;
    for (int n = 1; n <= 15; ++n) {
        int rounds = n <= 12 ? 400 : 60;
        for (int round = 0; round < rounds; ++round) {
            // Few letters give many pairs, all letters give few.
            int letters = round % 3 == 0 ? 4 : round % 3 == 1 ? 8 : 12;
            std::vector<std::string> stack = random_stack(rng, n, letters);
            std::vector<int> expected = run_texts(reduce_stack_reference, stack);
            std::vector<int> actual = run_texts(reduce_stack, stack);
            ASSERT_EQ(actual, expected) << describe(stack);
            ASSERT_FALSE(bad_pair_call) << describe(stack);
            ASSERT_LE(max_calls_of_one_pair(), 1) << describe(stack);
            ++cases;
            if (!expected.empty() && static_cast<int>(expected.size()) < n) ++mixed;
        }
    }
    EXPECT_EQ(cases, 12 * 400 + 3 * 60);
    // Most stacks have both matched and unmatched entries (not trivial ones).
    EXPECT_GT(mixed, cases / 2);
}

TEST(ReduceStackExact, SameAsReferenceOnRandomMatrices) {
    // Any pair matrix at all, also with adjacent pairs, from sparse to full.
    std::mt19937 rng(7654321);
    const double densities[] = {0.05, 0.15, 0.3, 0.5, 0.75, 1.0};
    int cases = 0;
    for (int n = 1; n <= 15; ++n) {
        int rounds = n <= 12 ? 240 : 36;
        for (int round = 0; round < rounds; ++round) {
            std::bernoulli_distribution hit(densities[round % 6]);
            bool can_arise = round % 2 == 0;  // then no adjacent pairs
            auto m = empty_matrix(n);
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                        (can_arise && j == i + 1) ? 0
                        : hit(rng)                ? 1
                                                  : 0;
            std::vector<int> expected = run_matrix(reduce_stack_reference, n, m);
            std::vector<int> actual = run_matrix(reduce_stack, n, m);
            ASSERT_EQ(actual, expected) << "n " << n << ", round " << round;
            ASSERT_FALSE(bad_pair_call);
            ASSERT_LE(max_calls_of_one_pair(), 1);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 12 * 240 + 3 * 36);
}

TEST(ReduceStackExact, SameAsReferenceOnAllSmallMatrices) {
    // Every pair matrix of up to 6 entries (2^15 matrices for 6).
    for (int n = 1; n <= 6; ++n) {
        int bits = n * (n - 1) / 2;
        for (std::uint32_t code = 0; code < (1u << bits); ++code) {
            auto m = empty_matrix(n);
            int b = 0;
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                        (code >> b++) & 1u ? 1 : 0;
            std::vector<int> expected = run_matrix(reduce_stack_reference, n, m);
            ASSERT_EQ(run_matrix(reduce_stack, n, m), expected) << "n " << n << ", code " << code;
        }
    }
}

}  // namespace
}  // namespace zorvet
