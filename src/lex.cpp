#include "src/lex.hpp"
namespace zorvet {
std::FILE* yyin = nullptr;
const char* yytext = "";
std::size_t yyleng = 0;
int yylex() { return 0; }
int yywrap() { return 1; }
void reset_lex() {}
}  // namespace zorvet
