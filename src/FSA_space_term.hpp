// Command-blank automaton: a command directly followed by a blank.
#pragma once

namespace zorvet {

void init_command_space_FSA();
void run_command_space_FSA(int math_level);

}  // namespace zorvet
