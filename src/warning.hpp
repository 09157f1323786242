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

// The same for a finding about one byte of the token's text (a bad byte).
void report_byte(Msg_Type type, const char* format, const Token* token, int byte);

// A finding as it would be printed, with the token that caused it, for
// programs that show findings at their place in the file.
struct Finding_Report {
    Msg_Type type;       // Fatal prints as an error
    const char* format;  // at most one "%s", which stands for text
    const char* text;    // the token's text; "" for a message of no token
    long long line;      // the printed line; 0: none printed
    long long number;    // the token's number; 0 for a message of no token
    int token_type;      // 0 for the end of the input, or no token
    int byte;            // the byte of text the finding is about; -1: the whole token
    bool untyped;        // printed without "Warning: " or "Error: " (a message of no token)
};
using Finding_Observer = void (*)(const Finding_Report& finding);

// With an observer set, each finding goes to it, in the order and number in
// which it would be printed, and nothing is printed unless `printed` (the
// page, which shows the printed output and places its findings). Null (the
// checker's setting) prints.
void set_finding_observer(Finding_Observer observer, bool printed = false);

// Would a warning reported now be neither stored nor shown (the file's list
// is full, or a fatal report silenced the file)? It then changes nothing.
bool warnings_are_dropped();

// Prints the stored warnings of the current file, ordered by token number.
void produce_messages();

}  // namespace zorvet
