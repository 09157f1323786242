// Command-blank automaton: a command without parameter handling that is
// directly followed by a blank, outside math mode. Owns its state and the copy
// of the command token that armed it.
#include "src/FSA_space_term.hpp"

#include <cstring>

#include "src/info.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {

namespace {

int status = 0;    // 1 when the previous token was a watched command
Token last_macro;  // the command that armed the automaton; carries the warning

constexpr char blank_warning[] = "command %s followed by blank";

}  // namespace

bool command_space_FSA_is_idle() {
    return status == 0;
}

void init_command_space_FSA() {
    status = 0;
    last_macro.text[0] = '\0';
}

void report_blank_after_command(const Token& command) {
    report(Warning, blank_warning, &command);
}

void run_command_space_FSA_on_command(const Token& command) {
    copy_token(last_macro, command);
    status = 1;
}

void run_command_space_FSA(int math_level, bool parameters) {
    if (status == 1) {
        status = 0;
        if (is_blank(token.text[0])) {
            if (math_level == 0 && !allow_blank_after_command &&
                value_in_info(blankOK, last_macro.text) == nullptr)
                report(Warning, blank_warning, &last_macro);
            return;
        }
    }
    if (token.type == Macro && !parameters) {
        copy_token(last_macro, token);
        status = 1;
    }
}

}  // namespace zorvet
