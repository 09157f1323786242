// Protect automaton: \protect not directly followed by a command.
#pragma once

#include <cstddef>
#include <cstring>

#include "src/token.hpp"

namespace zorvet {

// Is the command of `length` bytes at `text` the one it watches?
inline bool is_protect(const char* text, std::size_t length) {
    return length == 8 && text[1] == 'p' && std::memcmp(text, R"(\protect)", 8) == 0;
}

// Is a token of this type right behind it (a command token)?
constexpr bool protects(int type) {
    return type == Macro;
}

void init_void_protect_FSA();
void run_void_protect_FSA();

// The step on a command that ends a plain run.
void run_void_protect_FSA_on_command(const Token& command);

// Would a token other than a command now pass without a warning or a change?
bool void_protect_FSA_is_idle();

}  // namespace zorvet
