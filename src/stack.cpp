#include "src/stack.hpp"

namespace zorvet {

Token stack[stack_size];
int _stp = 0;
void init_stack() { _stp = 0; }
void stack_token() {}
void unstack_top_of_stack() {}
void yank_stack_entry(int) {}
void print_stack(const char*) {}

}  // namespace zorvet
