// zorvet-lsp: the language server. Standard output carries the protocol
// only: anything else written there goes to standard error instead.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "companion/system.hpp"
#include "lsp/checks.hpp"
#include "lsp/server.hpp"

namespace {

constexpr const char* usage =
    "usage: zorvet-lsp [--stdio]\n"
    "The language server of zorvet: speaks the Language Server Protocol on\n"
    "standard input and output. See zorvet-lsp(1).\n";

// The count that read and write take: unsigned int on Windows.
#ifdef _WIN32
using io_count = unsigned;
#else
using io_count = size_t;
#endif
// Caps a count at 2^30, so that the cast loses nothing where io_count is 32 bits wide. Callers
// must cope with a shorter transfer than they asked for.
io_count io_part(size_t n) {
    return static_cast<io_count>(n < (1u << 30) ? n : (1u << 30));
}

// Goes on after a partial write from the first byte not yet written, and tries again when a signal
// interrupts. A write that takes nothing counts as failure, since repeating it could loop forever.
bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, io_part(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--stdio") continue;
        if (arg == "--version") {
            std::printf("zorvet-lsp %s\n", ZORVET_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        std::fprintf(stderr, "zorvet-lsp: unknown argument %s\n%s", argv[i], usage);
        return 2;
    }
    zorvet::prepare_protocol_streams();
    // The order matters: the real standard output is first saved under a new descriptor, then its
    // old number is pointed at standard error. The answers to --version and --help are printed
    // before this, so they still reach standard output.
    int protocol = dup(STDOUT_FILENO);
    if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "zorvet-lsp: cannot set up standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    zorvet::FrameReader reader;
    // An interrupted read is repeated here, because the reader would take its negative result for
    // a fault.
    reader.read = [](char* data, size_t size) -> long {
        for (;;) {
            ssize_t n = read(STDIN_FILENO, data, io_part(size));
            if (n < 0 && errno == EINTR) continue;
            return static_cast<long>(n);
        }
    };
    zorvet::SessionIo io;
    io.write = [protocol](const std::string& frame) {
        if (!write_all(protocol, frame))
            std::fprintf(stderr, "zorvet-lsp: cannot write a message\n");
    };
    io.default_checker = zorvet::default_checker();
    return zorvet::serve(reader, std::move(io));
}
