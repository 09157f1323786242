// Protect automaton: \protect not directly followed by a command.
#pragma once

#include "src/token.hpp"

namespace zorvet {

void init_void_protect_FSA();
void run_void_protect_FSA();

// The step on a command that ends a plain run.
void run_void_protect_FSA_on_command(const Token& command);

// Would a token other than a command now pass without a warning or a change?
bool void_protect_FSA_is_idle();

}  // namespace zorvet
