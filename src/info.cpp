#include "src/info.hpp"

namespace zorvet {

void fill_info_list() {}
const char* value_in_info(int, const char*) { return nullptr; }

}  // namespace zorvet
