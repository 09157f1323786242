// The automaton driver: resets and steps the four style automata.
#pragma once

#include "src/plain_run.hpp"
#include "src/token.hpp"

namespace zorvet {

void init_FSAs();
// One step of each automaton on `token`; `parameters`: it is a command with a
// parameter record (has_parameter_record, asked once per token by dispatch).
void run_FSAs(int math_level, bool parameters);

// Can the automata now take a run of plain tokens at once: would each plain
// token pass them without a warning, changing no state but the suspect-brace
// and UTF-8 automata's, which the run follows? (Line feeds and braces are
// asked about apart.)
bool FSAs_can_take_plain_run();

// The automata's state that a run follows, into its rules.
void FSAs_plain_run_rules(Plain_Run_Rules& rules);

// The steps of all automata on such a run.
void run_FSAs_on_plain_run(const Plain_Run& run);

}  // namespace zorvet
