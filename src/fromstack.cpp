// The end-of-file report: the stack reduction decides which entries left on
// the token stack are really unmatched, and each is reported as an error.
#include "src/fromstack.hpp"

#include "src/balance.hpp"
#include "src/reduce_stack.hpp"
#include "src/stack.hpp"
#include "src/warning.hpp"

namespace zorvet {

void report_unmatched(int i) {
    report(Error, "unmatched %s", &stack[i]);
}

int is_stack_pair(int i, int j) {
    return is_balanced_pair(stack[i].text, stack[j].text);
}

void report_from_stack() {
    reduce_stack(_stp, is_stack_pair, report_unmatched);
}

}  // namespace zorvet
