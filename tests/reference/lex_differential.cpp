// Compares the checker's scanner with the reference scanner token by token
// (type, full length, kept text) on each file given, read from the file and
// read through a pipe that delivers it in uneven pieces.
//
//   lex_differential FILE...
//
// Prints the number of inputs, token streams and tokens compared, or the
// first difference (status 1).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/lex.hpp"
#include "tests/reference/lex_reference.hpp"

namespace {

long long tokens_compared = 0;

// A stream that reads the file through a pipe, written in pieces of 4097
// bytes by a child process.
std::FILE* open_through_pipe(const char* path, pid_t& writer) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    writer = fork();
    if (writer == 0) {
        close(fds[0]);
        std::FILE* in = std::fopen(path, "rb");
        if (in == nullptr) _exit(1);
        char piece[4097];
        std::size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, in)) > 0)
            if (write(fds[1], piece, n) != static_cast<ssize_t>(n)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    return fdopen(fds[0], "rb");
}

// Both scanners over two streams of the same bytes.
bool same_tokens(const char* path, std::FILE* ours, std::FILE* theirs, const char* how) {
    zorvet::reset_lex();
    zorvet::yyin = ours;
    zorvet::reference::start(theirs);
    for (long long n = 1;; ++n) {
        const int a = zorvet::yylex();
        const int b = zorvet::reference::next_token();
        const bool same_text =
            a == 0 || std::strcmp(zorvet::yytext, zorvet::reference::text()) == 0;
        if (a != b || (a != 0 && zorvet::yyleng != zorvet::reference::length()) || !same_text) {
            std::printf(
                "%s (%s), token %lld: type %d length %zu, the reference's type %d length %zu\n",
                path, how, n, a, a != 0 ? zorvet::yyleng : 0, b, zorvet::reference::length());
            return false;
        }
        if (a == 0) return true;
        ++tokens_compared;
    }
}

}  // namespace

int main(int argc, char** argv) {
    long long streams = 0;
    for (int i = 1; i < argc; ++i) {
        std::FILE* ours = std::fopen(argv[i], "rb");
        std::FILE* theirs = std::fopen(argv[i], "rb");
        if (ours == nullptr || theirs == nullptr) {
            std::printf("cannot open %s\n", argv[i]);
            return 1;
        }
        if (!same_tokens(argv[i], ours, theirs, "file")) return 1;
        std::fclose(ours);
        std::fclose(theirs);
        pid_t writer = 0;
        ours = open_through_pipe(argv[i], writer);
        theirs = std::fopen(argv[i], "rb");
        if (ours == nullptr || theirs == nullptr) {
            std::printf("cannot open %s through a pipe\n", argv[i]);
            return 1;
        }
        const bool same = same_tokens(argv[i], ours, theirs, "pipe");
        std::fclose(ours);
        std::fclose(theirs);
        int status = 0;
        waitpid(writer, &status, 0);
        if (!same) return 1;
        streams += 2;
    }
    std::printf("%d inputs, %lld token streams, %lld tokens: no difference\n", argc - 1, streams,
                tokens_compared);
    return 0;
}
