// Command-blank automaton: a command directly followed by a blank.
#pragma once

#include "src/token.hpp"

namespace zorvet {

void init_command_space_FSA();
// `parameters`: the token is a command with a parameter record, whose
// parameters are read by parameter handling; such a command is not watched.
void run_command_space_FSA(int math_level, bool parameters);

// The warning about the blank behind this command, which a plain run noted.
void report_blank_after_command(const Token& command);

// The step on a command without a parameter record that ends a plain run.
void run_command_space_FSA_on_command(const Token& command);

// Would a token other than a command now pass without a warning or a change?
bool command_space_FSA_is_idle();

}  // namespace zorvet
