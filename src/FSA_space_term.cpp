#include "src/FSA_space_term.hpp"

namespace zorvet {

void init_command_space_FSA() {}
void run_command_space_FSA(int) {}

}  // namespace zorvet
