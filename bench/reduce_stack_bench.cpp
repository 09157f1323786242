// Stack reduction: the worst case of the exact method (15 entries that all
// pair with each other, 15 "$" on the token stack) for the plain recursion
// and for the memoised production search; also the greedy
// method on a full stack and the whole end-of-file report path.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "src/balance.hpp"
#include "src/fromstack.hpp"
#include "src/reduce_stack.hpp"
#include "src/stack.hpp"
#include "src/token.hpp"

namespace {

long long pair_calls = 0;
int n_reports = 0;

int counting_stack_pair(int i, int j) {
    ++pair_calls;
    return zorvet::is_stack_pair(i, j);
}

void count_report(int) {
    ++n_reports;
}

void fill_stack(const char* const* texts, int n) {
    zorvet::init_stack();
    for (int i = 0; i < n; ++i) {
        std::snprintf(zorvet::token.text, sizeof zorvet::token.text, "%s", texts[i]);
        zorvet::token.line = i + 1;
        zorvet::token.number = i + 1;
        zorvet::stack_token();
    }
}

void fill_dollars(int n) {
    const char* texts[63];
    for (int i = 0; i < n; ++i) texts[i] = "$";
    fill_stack(texts, n);
}

template <void (*Reduce)(int, int (*)(int, int), void (*)(int))>
void run(benchmark::State& state) {
    pair_calls = 0;
    n_reports = 0;
    long long iterations = 0;
    for (auto _ : state) {
        Reduce(zorvet::_stp, counting_stack_pair, count_report);
        ++iterations;
    }
    state.counters["pair_calls"] =
        static_cast<double>(pair_calls) / static_cast<double>(iterations);
    state.counters["reports"] = static_cast<double>(n_reports) / static_cast<double>(iterations);
}

// 15 "$": every entry pairs with every later one. The exact worst case.
void BM_Exact15Dollars_Reference(benchmark::State& state) {
    fill_dollars(15);
    run<zorvet::reduce_stack_reference>(state);
}
BENCHMARK(BM_Exact15Dollars_Reference)->Unit(benchmark::kMillisecond);

void BM_Exact15Dollars_Production(benchmark::State& state) {
    fill_dollars(15);
    run<zorvet::reduce_stack>(state);
}
BENCHMARK(BM_Exact15Dollars_Production)->Unit(benchmark::kMicrosecond);

// The exact method by size, all entries pairing.
void BM_ExactDollars_Reference(benchmark::State& state) {
    fill_dollars(static_cast<int>(state.range(0)));
    run<zorvet::reduce_stack_reference>(state);
}
BENCHMARK(BM_ExactDollars_Reference)->DenseRange(9, 15, 2)->Unit(benchmark::kMicrosecond);

void BM_ExactDollars_Production(benchmark::State& state) {
    fill_dollars(static_cast<int>(state.range(0)));
    run<zorvet::reduce_stack>(state);
}
BENCHMARK(BM_ExactDollars_Production)->DenseRange(9, 15, 2)->Unit(benchmark::kMicrosecond);

// Greedy method on a full stack of 63 "$" (every pair adjacent: 31 rounds).
void BM_Greedy63Dollars(benchmark::State& state) {
    fill_dollars(63);
    run<zorvet::reduce_stack>(state);
}
BENCHMARK(BM_Greedy63Dollars)->Unit(benchmark::kMicrosecond);

// Greedy method on 63 "{" that pair with nothing: one full scan, all reported.
void BM_Greedy63Unpaired(benchmark::State& state) {
    const char* texts[63];
    for (int i = 0; i < 63; ++i) texts[i] = "{";
    fill_stack(texts, 63);
    run<zorvet::reduce_stack>(state);
}
BENCHMARK(BM_Greedy63Unpaired)->Unit(benchmark::kMicrosecond);

// Greedy method where every opener's partner lies far above: 31 "{" then
// 31 "}" plus one "$" between: each round scans far.
void BM_Greedy63Nested(benchmark::State& state) {
    const char* texts[63];
    for (int i = 0; i < 31; ++i) texts[i] = "{";
    texts[31] = "$";
    for (int i = 32; i < 63; ++i) texts[i] = "}";
    fill_stack(texts, 63);
    run<zorvet::reduce_stack>(state);
}
BENCHMARK(BM_Greedy63Nested)->Unit(benchmark::kMicrosecond);

}  // namespace
