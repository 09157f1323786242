#include "src/reduce_stack.hpp"

namespace zorvet {

void reduce_stack(int, int (*)(int, int), void (*)(int)) {}

}  // namespace zorvet
