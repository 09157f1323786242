// Fixes that edit the document itself, for the findings where one edit is
// sure to be right: found from the finding's token on the checked text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/diagnostics.hpp"

namespace zorvet {

// A replacement of the bytes [from, to) of the checked text.
struct ByteEdit {
    size_t from = 0, to = 0;
    std::string text;
};

struct DocumentFix {
    std::string title;
    ByteEdit edit;
    bool preferred = false;
};

// The fixes of diagnostic d, one of all (the document's diagnostics), on
// text, the text they were checked on. None where the place of its token
// is not sure.
std::vector<DocumentFix> document_fixes(const Diagnostic& d, const std::vector<Diagnostic>& all,
                                        std::string_view text, const std::vector<size_t>& starts);

// Whether name (with its backslash) is a command of the LaTeX kernel or a
// common package that takes a braced argument, from data/commands.txt.
bool is_known_command(std::string_view name);

// Whether an environment is math in LaTeX or its common packages (for
// these the mathenv record is the fix to prefer).
bool is_known_math(std::string_view name);

// text with the edit made.
std::string applied(std::string_view text, const ByteEdit& e);

}  // namespace zorvet
