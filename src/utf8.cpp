#include "src/utf8.hpp"
namespace zorvet {
void clear_utf8_box(utf8_box* box) { box->received = 0; box->pending = 0; }
int box_utf8(int, utf8_box*) { return 1; }
int is_Unicode_utf8(const utf8_box*) { return 1; }
int flush_utf8_box(utf8_box*) { return 0; }
}  // namespace zorvet
