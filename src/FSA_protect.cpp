#include "src/FSA_protect.hpp"

namespace zorvet {

void init_void_protect_FSA() {}
void run_void_protect_FSA() {}

}  // namespace zorvet
