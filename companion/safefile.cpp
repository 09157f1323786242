// Safe reads and appends of files in a project (see safefile.hpp). The POSIX
// calls sit in the small functions below.
#include "companion/safefile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zorvet {

namespace {

std::string fault(const std::string& path, const char* what) {
    return path + ": " + what;
}

std::string fault_errno(const std::string& path, int err) {
    return path + ": " + std::strerror(err);
}

}  // namespace

bool read_at_most(int fd, size_t max, std::string& bytes) {
    bytes.clear();
    char block[65536];
    while (bytes.size() < max) {
        size_t room = std::min(sizeof block, max - bytes.size());
        ssize_t n = read(fd, block, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(block, static_cast<size_t>(n));
    }
    return true;
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

FileStatus read_regular_file(const std::string& path, size_t max, std::string& bytes,
                             std::string& why) {
    bytes.clear();
    why.clear();
    struct stat st {};
    // Looked at before opening, so that no device is opened at all.
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileStatus::missing;
        why = fault_errno(path, errno);
        return FileStatus::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        why = fault(path, "not a regular file; not read");
        return FileStatus::not_regular;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = fault_errno(path, errno);
        return errno == ENOENT ? FileStatus::missing : FileStatus::failed;
    }
    // It may have been swapped for a pipe since.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = fault(path, "not a regular file; not read");
        return FileStatus::not_regular;
    }
    bool ok = read_at_most(fd, max == SIZE_MAX ? max : max + 1, bytes);
    int err = errno;
    close(fd);
    if (!ok) {
        bytes.clear();
        why = fault_errno(path, err);
        return FileStatus::failed;
    }
    if (bytes.size() > max) {
        bytes.resize(max);
        why = fault(path, ("larger than " + std::to_string(max) + " bytes").c_str());
        return FileStatus::too_large;
    }
    return FileStatus::ok;
}

int open_for_append(const std::string& folder, const std::string& name, std::string& why) {
    why.clear();
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = "cannot open " + fault_errno(folder, errno);
        return -1;
    }
    // O_NOFOLLOW refuses a symbolic link, dangling or not, also when creating.
    int fd =
        openat(dir, name.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    int err = errno;
    close(dir);
    if (fd < 0) {
        why = err == ELOOP ? fault(path, "a symbolic link; the server does not write through links")
                           : "cannot open " + fault_errno(path, err);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = fault(path, "not a regular file; not written");
        return -1;
    }
    // A hard link would carry the record into a file elsewhere too.
    if (st.st_nlink > 1) {
        close(fd);
        why = fault(path, "has other hard links; the server does not write through links");
        return -1;
    }
    return fd;
}

std::string resolved_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string out = real;
    std::free(real);
    return out;
}

}  // namespace zorvet
