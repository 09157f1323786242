#include "src/skiptokens.hpp"

namespace zorvet {

void process_special_parameters() {}
void skip_environment() {}

}  // namespace zorvet
