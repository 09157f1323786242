// Stack reduction: decides which of the entries left at end of file are
// really unmatched (exact search up to 15 entries, greedy method above).
#pragma once

namespace zorvet {

inline constexpr int max_reduce_entries = 1000;  // larger counts are cut to this
inline constexpr int max_exact_entries = 15;     // exact search up to here, greedy above

// pair(i, j) with i < j: do entries i and j pair; report(i): entry i is unmatched.
// The exact method is a memoised search over segments that asks the pair test
// at most once for each (i, j); it reports exactly what the plain recursion of
// reduce_stack_reference reports, in the same order.
void reduce_stack(int n, int (*pair)(int i, int j), void (*report)(int i));

// The same reduction with the exact method done as the plain recursion
// (S and T, no memoisation, marks replayed). Exponential: about 1.35 million
// calls of the pair test for 15 entries that all pair. For tests and benchmarks.
void reduce_stack_reference(int n, int (*pair)(int i, int j), void (*report)(int i));

}  // namespace zorvet
