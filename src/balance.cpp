#include "src/balance.hpp"

namespace zorvet {

int is_balanced_pair(const char*, const char*) { return 0; }
const char* transient_begin_token_from_end_token(const char* t) { return t; }
const char* transient_end_token_from_begin_token(const char* t) { return t; }

}  // namespace zorvet
