// Suspect-brace automaton: a word directly followed by "{".
#pragma once

#include "src/plain_run.hpp"
#include "src/token.hpp"

namespace zorvet {

void init_suspect_open_brace_FSA();
void run_suspect_open_brace_FSA();

// Is it not waiting for the token after a word's "{" (which may draw the warning)?
bool suspect_open_brace_FSA_can_take_plain_run();

// Has it just seen a letter (a "{" now would make it wait)?
bool suspect_open_brace_FSA_after_letter();

// The steps on a run of plain tokens, when it can take one.
void run_suspect_open_brace_FSA_on_plain_run(const Plain_Run& run);

}  // namespace zorvet
