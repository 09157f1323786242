// Token dispatch: feeds the automata, stacks delimiters, tracks the math
// level, checks single tokens, and hands tokens to parameter handling.
#pragma once

namespace zorvet {

// Empties the stack, resets the automata and leaves math mode.
void init_process_token();

// Handles the token in `token`.
void process_token();

// Would a Newline token now change nothing and report nothing? True outside
// inline math while no unprotected UTF-8 run waits for its line end.
bool newline_is_inert();

}  // namespace zorvet
