// Stack reduction: decides which of the entries left at end of file are
// really unmatched (exact search up to 15 entries, greedy method above).
#pragma once

namespace zorvet {

// pair(i, j) with i < j: do entries i and j pair; report(i): entry i is unmatched.
void reduce_stack(int n, int (*pair)(int i, int j), void (*report)(int i));

}  // namespace zorvet
