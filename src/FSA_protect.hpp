// Protect automaton: \protect not directly followed by a command.
#pragma once

namespace zorvet {

void init_void_protect_FSA();
void run_void_protect_FSA();

// Would a token other than a command now pass without a warning or a change?
bool void_protect_FSA_is_idle();

}  // namespace zorvet
