// The checker's scanner interface served by the reference scanner, for the
// program zorvet_reference that the differential test runs beside zorvet.
// It takes no plain runs: every token comes through the longest match.
#include "src/lex.hpp"
#include "src/plain_run.hpp"
#include "tests/reference/lex_reference.hpp"

namespace zorvet {

std::FILE* yyin = nullptr;
const char* yytext = "";
std::size_t yyleng = 0;

namespace {

std::FILE* bound = nullptr;  // the stream the reference scanner reads
bool ended = true;           // it reported the end of that stream

}  // namespace

int yylex() {
    if (ended || yyin != bound) {
        reference::start(yyin);
        bound = yyin;
        ended = false;
    }
    const int type = reference::next_token();
    ended = type == 0;
    yytext = reference::text();
    yyleng = reference::length();
    return type;
}

void read_plain_run(const Plain_Run_Rules&, bool, long long, Plain_Run& run, unsigned char&, int&) {
    run = Plain_Run{};
}

bool plain_run_may_begin() {
    return false;
}

int yywrap() {
    return 1;
}

void reset_lex() {
    ended = true;
    yytext = "";
    yyleng = 0;
}

}  // namespace zorvet
