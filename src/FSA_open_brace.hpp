// Suspect-brace automaton: a word directly followed by "{".
#pragma once

#include "src/token.hpp"

namespace zorvet {

void init_suspect_open_brace_FSA();
void run_suspect_open_brace_FSA();

// The steps on a run of plain tokens; the automaton is not waiting after "{".
void run_suspect_open_brace_FSA_on_plain_run(const Plain_Run& run);

}  // namespace zorvet
