// Message list: every finding goes through report(). Errors print at once,
// warnings are kept (at most 20 per file) and printed sorted by token number
// at the end of the file. Owns n_errors, the run's error count.
#pragma once

#include "src/token.hpp"

namespace zorvet {

enum Msg_Type : int { Warning = 1, Error = 2, Fatal = 3 };

inline constexpr int max_messages = 20;  // stored reports per file

extern long long n_errors;  // error lines printed since the program started

// Empties the list of the previous file and enables reporting again.
void init_message_list();

// Reports one finding. `format` holds at most one "%s" for the token's text;
// a null token means a message that belongs to no token.
void report(Msg_Type type, const char* format, const Token* token);

// Would a warning reported now be neither stored nor shown (the file's list
// is full, or a fatal report silenced the file)? It then changes nothing.
bool warnings_are_dropped();

// Prints the stored warnings of the current file, ordered by token number.
void produce_messages();

}  // namespace zorvet
