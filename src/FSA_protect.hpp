// Protect automaton: \protect not directly followed by a command.
#pragma once

namespace zorvet {

void init_void_protect_FSA();
void run_void_protect_FSA();

}  // namespace zorvet
