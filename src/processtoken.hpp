// Token dispatch: feeds the automata, stacks delimiters, tracks the math
// level, checks single tokens, and hands tokens to parameter handling.
#pragma once

namespace zorvet {

// Empties the stack, resets the automata and leaves math mode.
void init_process_token();

// Handles the token in `token`.
void process_token();

}  // namespace zorvet
