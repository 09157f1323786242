// Reading and writing files that a checked-out repository may have planted:
// only regular files, opened without blocking, never more than a stated
// size, never written through a link.
#pragma once

#include <cstddef>
#include <string>

namespace zorvet {

enum class FileStatus {
    ok,           // bytes holds the whole file
    too_large,    // bytes holds the first max bytes; more follow
    missing,      // there is no such file
    not_regular,  // a pipe, a device, a folder or a socket
    failed,       // it could not be opened or read
};

// Reads the regular file at path (links followed), at most max bytes,
// without blocking on a pipe or a device; why says what was wrong.
FileStatus read_regular_file(const std::string& path, size_t max, std::string& bytes,
                             std::string& why);

// Opens the file name in the folder for reading and appending, made when
// missing: -1, with why set, for a link (symbolic or hard) or a file that
// is not regular.
int open_for_append(const std::string& folder, const std::string& name, std::string& why);

// Reads at most max bytes from the start of fd; false on a fault.
bool read_at_most(int fd, size_t max, std::string& bytes);

// Writes all of data to fd; false, with errno set, on a fault.
bool write_all(int fd, const std::string& data);

// The path with every link, "." and ".." resolved; empty when some part of
// it does not exist.
std::string resolved_path(const std::string& path);

}  // namespace zorvet
