// Driver: the command line, the per-file sequence of calls, the total line
// and the exit status. Owns the option flags that the other units read.
#pragma once

#include <cerrno>
#include <cstdio>

namespace zorvet {

extern bool print_tokens;               // -!  dump every fetched token
extern bool allow_ASCII96_chars_only;   // -A  report bytes from 0x80 (first byte of a token)
extern bool allow_non_UTF8_chars;       // -u  no character examination at all
extern bool allow_unprot_UTF8;          // -U  no unprotected-UTF-8 warnings
extern bool allow_up_outside_math;      // -a or -a^
extern bool allow_down_outside_math;    // -a or -a_
extern bool allow_strange_hash;         // -a or -a#
extern bool allow_blank_after_command;  // -a or -ab
extern int max_nls_in_math;             // -mN, default 1; clamped to INT_MAX

extern const char* progname;   // invocation name after its last '/' or '\'
extern const char* file_name;  // the file argument, or "standard input"

// Runs the whole program on a command line; returns the exit status.
int run(int argc, char** argv);

// Reads the option arguments that begin argv (after argv[0]) into the flags,
// and `progname` from argv[0]; returns the index of the first file
// argument. A bad option ends the program with the usage text and status 1.
int read_options(int argc, char** argv);

// Whether -e was given: errors do not make the exit status 1.
bool errors_allowed();

// Sets every option flag back to its default (for harnesses that run the
// checker several times in one process).
void reset_options();

// Checks one open stream under the given name: the whole per-file sequence.
void check_stream(std::FILE* stream, const char* name);

// Checks the file arguments from argv[first] on with `check`, each file
// opened and closed here; "-" and no file argument at all mean standard
// input. A file that cannot be opened is reported and skipped. Returns
// whether every file opened.
bool check_file_arguments(int argc, char** argv, int first,
                          void (*check)(std::FILE* stream, const char* name));

// Standard output failed (a full disk, a closed descriptor): says so and
// ends with status 2 rather than report success.
[[noreturn]] void exit_write_error(int err);

// Ends the run at once when a write to standard output has failed, so that
// an endless input with findings to a full disk does not run on. Called
// after each line written there; the test is one flag.
inline void check_standard_output() {
    if (std::ferror(stdout)) exit_write_error(errno);
}

// Text that came from outside (token texts, file names, info-file fields) is
// shown on a terminal with its control characters made visible, so that a
// file cannot move the cursor, change colours or set the window title. Each
// stream is asked once whether it is a terminal; pipes and files get the
// bytes as they are.
extern bool escape_stdout;  // standard output is a terminal
extern bool escape_stderr;  // standard error is a terminal
void put_escaped(std::FILE* stream, const char* text);
inline void put_outside_text(std::FILE* stream, const char* text) {
    if (stream == stdout ? escape_stdout : escape_stderr)
        put_escaped(stream, text);
    else
        std::fputs(text, stream);
}

// Flushes standard output before something is written to standard error, so
// that a reader of both streams sees them in the order they were made.
void flush_stdout_for_stderr();

}  // namespace zorvet
