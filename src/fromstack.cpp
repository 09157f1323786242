#include "src/fromstack.hpp"

namespace zorvet {

void report_unmatched(int) {}
int is_stack_pair(int, int) { return 0; }
void report_from_stack() {}

}  // namespace zorvet
