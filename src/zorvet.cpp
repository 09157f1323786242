// Driver: reads the option letters, checks each file argument (or standard
// input) with the fixed per-file sequence, prints the total and sets the exit
// status. Owns the option flags, `progname` and `file_name`.
#include "src/zorvet.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/fromstack.hpp"
#include "src/gettoken.hpp"
#include "src/info.hpp"
#include "src/platform.hpp"
#include "src/processtoken.hpp"
#include "src/warning.hpp"

namespace zorvet {

bool print_tokens = false;
bool allow_ASCII96_chars_only = false;
bool allow_non_UTF8_chars = false;
bool allow_unprot_UTF8 = false;
bool allow_up_outside_math = false;
bool allow_down_outside_math = false;
bool allow_strange_hash = false;
bool allow_blank_after_command = false;
int max_nls_in_math = 1;

const char* progname = "zorvet";
const char* file_name = "";
bool escape_stdout = false;
bool escape_stderr = false;

namespace {

bool allow_errors = false;  // -e: errors do not make the exit status 1

constexpr char options_text[] =
    "\n"
    "\t-aX...\t(X=[_^#b], allow: _,^ outside math mode,unusual #,blank after command)\n"
    "\t-a\t(for all of the above)\n"
    "\t-e\t(allow errors)\n"
    "\t-u\t(allows non-UTF8 characters)\n"
    "\t-A\t(restricts to ASCII96 characters)\n"
    "\t-U\t(allows unprotected UTF8 characters)\n"
    "\t-mN\t(max newlines in short math mode)\n";

[[noreturn]] void _exit_bad_call(const char* message) {
    flush_stdout_for_stderr();
    std::fprintf(stderr, "%s: ", progname);
    put_outside_text(stderr, message);  // holds the argument
    std::fputc('\n', stderr);
    std::fprintf(stderr, "Call is: %s", progname);
    std::fprintf(stderr, " %s", options_text);
    std::fputs(" file ...\n", stderr);
    std::fflush(stderr);
    std::exit(1);
}

const char* base_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Reads the option letters of one argument (its leading '-' excluded).
void read_option_argument(const char* arg) {
    for (const char* p = arg + 1; *p != '\0'; ++p) {
        switch (*p) {
            // clang-format off
            case '!': print_tokens = true; break;
            case 'A': allow_ASCII96_chars_only = true; break;
            case 'U': allow_unprot_UTF8 = true; break;
            case 'u': allow_non_UTF8_chars = true; break;
            case 'e': allow_errors = true; break;
            // clang-format on
            case 'm': {
                if (p[1] < '0' || p[1] > '9') {
                    char message[64];
                    std::snprintf(message, sizeof message, "no integer in %c-option", 'm');
                    _exit_bad_call(message);
                }
                // A number too large for an int is clamped to the largest int.
                long long n = 0;
                while (p[1] >= '0' && p[1] <= '9') {
                    ++p;
                    n = n * 10 + (*p - '0');
                    if (n > INT_MAX) n = INT_MAX;
                }
                max_nls_in_math = static_cast<int>(n);
                break;
            }
            case 'a':
                if (p[1] == '\0') {
                    allow_up_outside_math = allow_down_outside_math = true;
                    allow_strange_hash = allow_blank_after_command = true;
                    break;
                }
                // The rest of the argument belongs to 'a'.
                for (++p; *p != '\0'; ++p) {
                    if (*p == '^') allow_up_outside_math = true;
                    if (*p == '_') allow_down_outside_math = true;
                    if (*p == '#') allow_strange_hash = true;
                    if (*p == 'b') allow_blank_after_command = true;
                }
                return;
            default: {
                char message[64];
                constexpr char prefix[] = "error in option parameter ";
                if (std::strlen(arg) >= 34)
                    std::snprintf(message, sizeof message, "%s%.34s...", prefix, arg);
                else
                    std::snprintf(message, sizeof message, "%s%s", prefix, arg);
                _exit_bad_call(message);
            }
        }
    }
}

// The length of the well-formed UTF-8 sequence at p, or 0 if none begins there.
int utf8_length(const unsigned char* p) {
    const unsigned char c = p[0];
    auto cont = [](unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return b >= lo && b <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return cont(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return cont(p[1], lo, hi) && cont(p[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(p[1], lo, hi) && cont(p[2]) && cont(p[3]) ? 4 : 0;
    }
    return 0;
}

// A control byte as cat -v shows it: ^[ for ESC, ^? for DEL, M-^[ for 0x9B.
void put_control(std::FILE* stream, unsigned char c) {
    if (c >= 0x80) std::fputs("M-", stream);
    std::fputc('^', stream);
    std::fputc((c & 0x7F) ^ 0x40, stream);
}

}  // namespace

void put_escaped(std::FILE* stream, const char* text) {
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                put_control(stream, c);
            else
                std::fputc(c, stream);
            ++p;
            continue;
        }
        const int n = utf8_length(p);
        if (n == 0) {
            // Not part of a character: a C1 control byte is made visible, any
            // other byte is left to the terminal.
            if (c <= 0x9F)
                put_control(stream, c);
            else
                std::fputc(c, stream);
            ++p;
        } else if (n == 2 && c == 0xC2 && p[1] <= 0x9F) {
            // A C1 control written as a character acts as one on some terminals.
            std::fputs("M-B", stream);
            put_control(stream, p[1]);
            p += 2;
        } else {
            std::fwrite(p, 1, static_cast<std::size_t>(n), stream);
            p += n;
        }
    }
}

void exit_write_error(int err) {
    if (reader_went_away(err)) std::_Exit(status_reader_went_away);
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", progname,
                 std::strerror(err != 0 ? err : EIO));
    std::fflush(stderr);
    std::_Exit(2);
}

void flush_stdout_for_stderr() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) exit_write_error(errno);
}

void reset_options() {
    print_tokens = allow_ASCII96_chars_only = allow_non_UTF8_chars = allow_unprot_UTF8 = false;
    allow_up_outside_math = allow_down_outside_math = false;
    allow_strange_hash = allow_blank_after_command = false;
    max_nls_in_math = 1;
    allow_errors = false;
}

int read_options(int argc, char** argv) {
    progname = base_name(argc > 0 && argv[0] != nullptr ? argv[0] : "zorvet");
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') break;
        read_option_argument(arg);
    }
    return i;
}

bool errors_allowed() {
    return allow_errors;
}

void check_stream(std::FILE* stream, const char* name) {
    file_name = name;
    init_message_list();
    fill_info_list();
    init_get_token(stream);
    init_process_token();
    while (get_token()) process_token();
    report_from_stack();
    produce_messages();
}

bool check_file_arguments(int argc, char** argv, int first,
                          void (*check)(std::FILE* stream, const char* name)) {
    bool all_opened = true;
    if (first == argc) {
        check(stdin, "standard input");
        return true;
    }
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-") == 0) {
            check(stdin, "standard input");
            continue;
        }
        // A folder is skipped like a file that does not open, so that the
        // files after it are still checked.
        std::FILE* f = open_input_file(arg);
        if (f == nullptr) {
            flush_stdout_for_stderr();
            std::fprintf(stderr, "%s: cannot open file `", progname);
            put_outside_text(stderr, arg);
            std::fputs("'; file skipped\n", stderr);
            std::fflush(stderr);
            all_opened = false;
            continue;
        }
        check(f, arg);
        std::fclose(f);
    }
    return all_opened;
}

int run(int argc, char** argv) {
    prepare_standard_streams();
    escape_stdout = is_terminal(stdout);
    escape_stderr = is_terminal(stderr);
#ifdef SIGPIPE
    // A reader that goes away ends the program at its next write, silently.
    std::signal(SIGPIPE, SIG_DFL);
#endif
    // Findings are written in large blocks unless someone watches them come.
    static char out_buffer[1 << 16];
    if (!escape_stdout) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    int i = read_options(argc, argv);

    const bool unopened = !check_file_arguments(argc, argv, i, check_stream);

    int status = 0;
    if (n_errors > 0) {
        std::printf("There %s %lld error%s in total\n", n_errors == 1 ? "is" : "are", n_errors,
                    n_errors == 1 ? "" : "s");
        if (!allow_errors) status = 1;
    }
    // A file argument that could not be opened is a failure, not a success.
    if (unopened) status = 1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) exit_write_error(errno);
    return status;
}

}  // namespace zorvet
