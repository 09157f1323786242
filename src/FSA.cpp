// The automaton driver: resets the four style automata at the start of a file
// and runs one step of each on every dispatched token, in a fixed order.
#include "src/FSA.hpp"

#include "src/FSA_open_brace.hpp"
#include "src/FSA_protect.hpp"
#include "src/FSA_space_term.hpp"
#include "src/FSA_unprot_UTF8.hpp"

namespace zorvet {

void init_FSAs() {
    init_suspect_open_brace_FSA();
    init_command_space_FSA();
    init_void_protect_FSA();
    init_unprot_UTF8_FSA();
}

bool FSAs_can_take_plain_run() {
    return suspect_open_brace_FSA_can_take_plain_run() && command_space_FSA_is_idle() &&
           void_protect_FSA_is_idle();
}

void FSAs_plain_run_rules(Plain_Run_Rules& rules) {
    rules.letters.after_letter = suspect_open_brace_FSA_after_letter();
    unprot_UTF8_FSA_plain_run_rules(rules);
}

// Idle protect and command-blank automata stay so on plain tokens; the
// suspect-brace automaton follows the letters, the UTF-8 one the characters
// and braces.
void run_FSAs_on_plain_run(const Plain_Run& run) {
    // Its warnings first, in order, from the automata's state before it.
    for (int i = 0; i < run.warnings.count; ++i) {
        const Run_Warning& w = run.warnings.list[i];
        if (w.kind == blank_after_command)
            report_blank_after_command(w.token);
        else
            report_unprotected_UTF8(w.from_before_run ? nullptr : &w.token);
    }
    run_suspect_open_brace_FSA_on_plain_run(run);
    if (run.fetch.ends_in_command) {
        // Its command, the run's last token, arms the command-blank automaton,
        // or the protect one.
        run_command_space_FSA_on_command(token);
        run_void_protect_FSA_on_command(token);
    }
    run_unprot_UTF8_FSA_on_plain_run(run);
}

void run_FSAs(int math_level, bool parameters) {
    run_suspect_open_brace_FSA();
    run_command_space_FSA(math_level, parameters);
    run_void_protect_FSA();
    run_unprot_UTF8_FSA();
}

}  // namespace zorvet
