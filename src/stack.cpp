// The token stack of open delimiters: whole token copies, bottom at index 0.
// Only the first 63 slots are ever written; the 64th stays an empty record
// and becomes the top only when the stack overflows, which freezes it.
#include "src/stack.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/assert.hpp"
#include "src/warning.hpp"

namespace zorvet {

Token stack[stack_size];
int _stp = 0;

void init_stack() {
    _stp = 0;
}

void stack_token() {
    if (_stp < stack_size - 1) {
        copy_token(stack[_stp++], token);
    } else if (_stp == stack_size - 1) {
        _stp = stack_size;  // the empty 64th slot becomes the top
        report(Fatal, ">>>> stack overflow", nullptr);
    }
    // _stp == stack_size: frozen, the push is ignored.
}

void stack_run_token(int type, const char* text, std::size_t length, long long line,
                     long long number) {
    if (_stp >= stack_size - 1) _failed_assertion("stack", 36, "stack overflow by a run");
    Token& t = stack[_stp++];
    t.type = type;
    std::memcpy(t.text, text, length);
    t.text[length] = '\0';
    t.line = line;
    t.number = number;
}

void unstack_top_of_stack() {
    --_stp;
    if (_stp < 0) _failed_assertion("stack", 42, "stack underflow");
}

void yank_stack_entry(int n) {
    if (n < 0 || n >= _stp) _failed_assertion("stack", 47, "non-existing stack entry yanked");
    for (int k = n; k < _stp - 1; ++k) stack[k] = stack[k + 1];
    --_stp;
}

void print_stack(const char* where) {
    std::printf("stack at %s, stp = %d:\n", where, _stp);
    std::fflush(stdout);
    for (int i = 0; i < _stp; ++i) {
        const Token& t = stack[i];
        std::printf("stack[%d] = (%" PRIoPTR ", %lld:%lld, '%s')%s\n", i,
                    reinterpret_cast<std::uintptr_t>(&t), t.line, t.number, t.text,
                    i == _stp - 1 ? " TOS" : "");
    }
    std::printf("end of stack\n");
    std::fflush(stdout);
}

}  // namespace zorvet
