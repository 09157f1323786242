#include "src/FSA_unprot_UTF8.hpp"

namespace zorvet {

void init_unprot_UTF8_FSA() {}
void run_unprot_UTF8_FSA() {}

}  // namespace zorvet
