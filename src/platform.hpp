// What differs between POSIX systems and Windows: the standard streams, the
// terminal test, opening files by name and the scanner's temporary file.
// Everything else in the checker is written once for all systems.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zorvet {

// Called once at start. A standard stream closed at start is opened on the
// null device, so that no file opened later takes its place and a write to
// it fails rather than going into that file. On Windows the three streams
// are made binary (no CR added before LF, no Ctrl-Z ending the input) and
// a console shows the output as UTF-8.
void prepare_standard_streams();

// Whether the stream is a terminal (on Windows a console: the null device is
// a character device as well, but no console).
bool is_terminal(std::FILE* stream);

// Opens a file argument for reading in binary mode; null if it cannot be
// opened or is a folder. On Windows the name is UTF-8 (the arguments are
// read as UTF-16, see arguments_from_utf16) and any name opens.
std::FILE* open_input_file(const char* name);

// Opens a regular file for reading in binary mode; null for a missing file,
// a folder, a named pipe (opening it would wait for a writer) or a device.
std::FILE* open_regular_file(const char* name);

// The scanner's temporary file: created in the folder for temporary files
// (TMPDIR or /tmp; on Windows TMP or TEMP), read and written, already gone
// from the folder (on Windows deleted when it is closed). -1 if none can be made.
int open_temporary_file();
// Writes all n bytes; false when not all could be written (a full disk).
bool write_all(int fd, const unsigned char* p, std::size_t n);
// Reads n bytes from the given offset; false on a read error or a short file.
bool read_all_at(int fd, unsigned char* p, std::size_t n, std::size_t offset);
// The file from its start as a stream that owns the descriptor; null if not.
std::FILE* reopen_from_start(int fd);
void close_file(int fd);

// The exit status of a run whose reader went away: on POSIX systems the
// program ends by SIGPIPE; Windows has no such signal, so there a failed
// write to a pipe without reader ends the run silently with the status a
// POSIX shell shows for that signal, 141.
bool reader_went_away(int err);
inline constexpr int status_reader_went_away = 141;

#ifdef _WIN32
// The arguments of wmain as UTF-8 (and unpaired surrogates as their
// three-byte forms, so that every name comes back to the same UTF-16 when a
// file is opened). Fixed storage: a command line holds at most 32767 UTF-16
// units. Null if they do not fit (they always do).
char** arguments_from_utf16(int argc, wchar_t** argv);
#endif

}  // namespace zorvet
