// Unprotected-UTF-8 automaton: runs of non-ASCII characters outside braces.
#pragma once

#include "src/token.hpp"

namespace zorvet {

void init_unprot_UTF8_FSA();
void run_unprot_UTF8_FSA();

// Its state, for a plain run to follow it through (see Plain_Run_Rules).
void unprot_UTF8_FSA_plain_run_rules(Plain_Run_Rules& rules);

// The warning at a line end that a plain run noted: about this character, or
// with null about the one the automaton holds.
void report_unprotected_UTF8(const Token* character);

// The steps on a plain run taken from that state (after its warnings).
void run_unprot_UTF8_FSA_on_plain_run(const Plain_Run& run);

}  // namespace zorvet
