#include "src/FSA.hpp"

namespace zorvet {

void init_FSAs() {}
void run_FSAs(int) {}

}  // namespace zorvet
