// The end-of-file report: hands what is left on the token stack to the stack
// reduction and reports each really unmatched entry.
#pragma once

namespace zorvet {

void report_unmatched(int i);   // Error "unmatched %s" with stack entry i
int is_stack_pair(int i, int j);  // do entries i (below) and j pair?
void report_from_stack();

}  // namespace zorvet
