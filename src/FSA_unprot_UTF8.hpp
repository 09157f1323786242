// Unprotected-UTF-8 automaton: runs of non-ASCII characters outside braces.
#pragma once

#include "src/token.hpp"

namespace zorvet {

void init_unprot_UTF8_FSA();
void run_unprot_UTF8_FSA();

// Would an ASCII token other than a brace, "\\" or a Newline now leave the
// automaton as it is?
bool unprot_UTF8_FSA_is_idle();

// Would a Newline token now leave the automaton as it is, without a warning?
bool unprot_UTF8_newline_is_quiet();

// Does the automaton now pass over non-ASCII characters (allowed, or inside
// braces)? Otherwise two of them in a row make a run.
bool unprot_UTF8_FSA_ignores_chars();

// The step on a plain run taken while it is idle, with its last pair of
// characters noted unless it ignores them.
void run_unprot_UTF8_FSA_on_plain_run(const Plain_Run& run);

}  // namespace zorvet
