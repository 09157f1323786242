// The internal-error exit: ends the program when a unit finds its own state
// inconsistent.
#pragma once

namespace zorvet {

// Prints the internal-error report (standard output and standard error) and
// exits with status 1. `file` names the unit, `line` places the check in it.
[[noreturn]] void _failed_assertion(const char* file, int line, const char* message);

}  // namespace zorvet
