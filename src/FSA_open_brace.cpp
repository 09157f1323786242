#include "src/FSA_open_brace.hpp"

namespace zorvet {

void init_suspect_open_brace_FSA() {}
void run_suspect_open_brace_FSA() {}

}  // namespace zorvet
