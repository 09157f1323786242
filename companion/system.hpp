// The few calls of the companions that differ between POSIX systems and
// Windows. Paths are in the form of paths.hpp.
#pragma once

#include <string>
#include <string_view>

namespace zorvet {

#ifdef _WIN32
// UTF-8 to UTF-16 and back, for names and arguments. A name with an
// unpaired surrogate, which Windows allows, keeps it: as its three-byte
// form in UTF-8, so that it comes back as it was. A byte that is no UTF-8
// becomes U+FFFD.
std::wstring utf16_of(std::string_view s);
std::string utf8_of(std::wstring_view s);
#endif

// The folder of the running program; empty when it cannot be told.
std::string own_folder();

// The current folder; empty when it cannot be told.
std::string current_folder();

// Whether path names a program that can be run.
bool is_runnable(const std::string& path);

// Whether path names a folder that can be entered.
bool is_enterable_folder(const std::string& path);

// Whether path names a regular file (links followed): no folder, pipe or device.
bool is_regular_file(const std::string& path);

// Whether path is a symbolic link (on Windows any reparse point: a
// symbolic link or a junction), itself, not what it leads to.
bool is_link(const std::string& path);

// Whether nothing is at path, not even a dangling link.
bool is_missing(const std::string& path);

// The size and the modification time (in nanoseconds) of the file at
// path; false when there is none.
bool file_stamp(const std::string& path, long long& size, long long& mtime_ns);

// Standard input and output carry bytes as they are (on Windows they are
// made binary: a text-mode stream would turn "\n" into "\r\n"), and a
// reader that goes away ends no write with a signal.
void prepare_protocol_streams();

}  // namespace zorvet
