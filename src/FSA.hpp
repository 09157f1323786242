// The automaton driver: resets and steps the four style automata.
#pragma once

namespace zorvet {

void init_FSAs();
void run_FSAs(int math_level);  // one step of each automaton on `token`

}  // namespace zorvet
