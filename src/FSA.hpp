// The automaton driver: resets and steps the four style automata.
#pragma once

#include "src/token.hpp"

namespace zorvet {

void init_FSAs();
void run_FSAs(int math_level);  // one step of each automaton on `token`

// The steps of all automata on a run of plain tokens that follows a plain
// token (or a command whose parameters were read): none of them can report.
void run_FSAs_on_plain_run(const Plain_Run& run);

}  // namespace zorvet
