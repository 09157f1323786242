#include "src/zorvet.hpp"
namespace zorvet {
bool print_tokens, allow_ASCII96_chars_only, allow_non_UTF8_chars, allow_unprot_UTF8,
    allow_up_outside_math, allow_down_outside_math, allow_strange_hash, allow_blank_after_command;
int max_nls_in_math = 1;
const char* progname = "zorvet";
const char* file_name = "";
int run(int, char**) { return 0; }
void reset_options() {}
void check_stream(std::FILE*, const char*) {}
void flush_stdout_for_stderr() {}
}  // namespace zorvet
