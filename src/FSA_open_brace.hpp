// Suspect-brace automaton: a word directly followed by "{".
#pragma once

namespace zorvet {

void init_suspect_open_brace_FSA();
void run_suspect_open_brace_FSA();

}  // namespace zorvet
