// Suspect-brace automaton: a word directly followed by "{" whose next token is
// no command looks like a command with its backslash forgotten.
// Owns its state only.
#include "src/FSA_open_brace.hpp"

#include "src/plain_run.hpp"
#include "src/token.hpp"
#include "src/warning.hpp"

namespace zorvet {

namespace {

enum : int { idle = 0, after_letter = 1, after_at_word = 2, after_letter_brace = 3 };

int status = idle;  // one of the four states above

}  // namespace

void init_suspect_open_brace_FSA() {
    status = idle;
}

bool suspect_open_brace_FSA_can_take_plain_run() {
    return status != after_letter_brace;
}

bool suspect_open_brace_FSA_after_letter() {
    return status == after_letter;
}

void run_suspect_open_brace_FSA_on_plain_run(const Plain_Run& run) {
    if (run.letters.trailing == run.fetch.count - run.fetch.comments) {
        if (status == idle) status = after_letter;  // letters keep the other two states
    } else if (run.letters.at_word) {
        status = after_at_word;
    } else {
        status = run.letters.trailing > 0 ? after_letter : idle;
    }
}

void run_suspect_open_brace_FSA() {
    const int type = token.type;
    switch (status) {
        case after_letter:
            if (type == OpenBrace) {
                status = after_letter_brace;
                return;
            }
            break;
        case after_at_word:
            if (type == Letter) return;
            break;
        case after_letter_brace:
            // The warning carries the token after the brace.
            if (type != Macro) report(Warning, R"(suspect '{'; \ missing?)", &token);
            break;
        default:
            break;
    }
    // Idle, or any other state handing the same token back to idle.
    if (type == Letter)
        status = after_letter;
    else if (token.text[0] == '@' && token.text[1] == '\0')
        status = after_at_word;
    else
        status = idle;
}

}  // namespace zorvet
