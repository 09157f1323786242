// The token stack of open delimiters: 64 whole token copies, the top slot of
// which stays empty so that an overflowed stack is frozen.
#pragma once

#include <cstddef>

#include "src/token.hpp"

namespace zorvet {

inline constexpr int stack_size = 64;

extern Token stack[stack_size];  // index 0 is the bottom
extern int _stp;                 // number of live entries (0 to 64)

void init_stack();
void stack_token();  // pushes a copy of `token` (overflow: Fatal report)
// Pushes a "{", "$" or environment token that a plain run left open (its
// text of `length` bytes, at most max_token_length); no overflow.
void stack_run_token(int type, const char* text, std::size_t length, long long line,
                     long long number);
void unstack_top_of_stack();   // pops the top entry
void yank_stack_entry(int n);  // removes entry n
void print_stack(const char* where);

}  // namespace zorvet
