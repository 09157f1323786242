#include "src/gettoken.hpp"
namespace zorvet {
void init_get_token(std::FILE*) {}
int get_token() { return 0; }
long long get_bad_token_count() { return 0; }
void set_bad_token_count(long long) {}
}  // namespace zorvet
