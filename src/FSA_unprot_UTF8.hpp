// Unprotected-UTF-8 automaton: runs of non-ASCII characters outside braces.
#pragma once

namespace zorvet {

void init_unprot_UTF8_FSA();
void run_unprot_UTF8_FSA();

// Would an ASCII token other than a brace, "\\" or a Newline now leave the
// automaton as it is?
bool unprot_UTF8_FSA_is_idle();

// Would a Newline token now leave the automaton as it is, without a warning?
bool unprot_UTF8_newline_is_quiet();

}  // namespace zorvet
