// Unprotected-UTF-8 automaton: runs of non-ASCII characters outside braces.
#pragma once

namespace zorvet {

void init_unprot_UTF8_FSA();
void run_unprot_UTF8_FSA();

}  // namespace zorvet
