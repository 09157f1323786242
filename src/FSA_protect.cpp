// Protect automaton: \protect must be followed directly by a command token.
// Owns its state only.
#include "src/FSA_protect.hpp"

#include <cstring>

#include "src/token.hpp"
#include "src/warning.hpp"

namespace zorvet {

namespace {

int status = 0;  // 1 right after a \protect token

}  // namespace

void init_void_protect_FSA() {
    status = 0;
}

bool void_protect_FSA_is_idle() {
    return status == 0;
}

void run_void_protect_FSA_on_command(const Token& command) {
    status = is_protect(command.text, std::strlen(command.text)) ? 1 : 0;
}

void run_void_protect_FSA() {
    const bool is_macro = protects(token.type);
    if (status == 1 && !is_macro) {
        report(Warning, R"(command \protect not followed directly by \)", &token);
        status = 0;
        return;
    }
    // The second byte first: most commands are told at once.
    status =
        is_macro && token.text[1] == 'p' && is_protect(token.text, std::strlen(token.text)) ? 1 : 0;
}

}  // namespace zorvet
