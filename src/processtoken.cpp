#include "src/processtoken.hpp"

namespace zorvet {

void init_process_token() {}
void process_token() {}

}  // namespace zorvet
