// zorvet-json: the checker's findings, one JSON object a line, each with its
// place in the file. The checking is the checker's own (same units, same
// per-file sequence, same options, same standard error and exit status);
// only the printing differs.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "companion/messages.hpp"
#include "src/places.hpp"
#include "src/platform.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

struct Kept {
    Msg_Type type;
    std::string format, text;
    long long line, number;
    int token_type, byte;
    bool untyped;
};

std::vector<Kept> kept;  // the findings of the file being checked

void keep(const Finding_Report& f) {
    kept.push_back({f.type, f.format, f.text, f.line, f.number, f.token_type, f.byte, f.untyped});
}

std::string message_text(const Kept& k) {
    const std::string::size_type s = k.format.find("%s");
    if (s == std::string::npos) return k.format;
    return k.format.substr(0, s) + k.text + k.format.substr(s + 2);
}

const Message* message_of(const std::string& format) {
    for (const Message& m : messages())
        if (m.group == MessageGroup::finding && m.format == format) return &m;
    return nullptr;
}

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The finding's bytes [start, end) in the file, by the rules the README
// states for each kind; false when it has no place (a message of no token).
bool range_of(const Kept& k, const Token_Place* place, const std::string& bytes, long long& start,
              long long& end) {
    if (k.untyped || place == nullptr || place->offset < 0) return false;
    const auto size = static_cast<long long>(bytes.size());
    start = std::min(place->offset, size);
    end = std::min(place->offset + place->length, size);
    auto line_end = [&](long long from) {
        const auto nl = bytes.find('\n', static_cast<std::size_t>(from));
        return nl == std::string::npos ? size : static_cast<long long>(nl);
    };
    if (k.token_type == 0) {
        // The end of the input: an empty range at the end of the last token's line.
        start = end = line_end(start);
        return true;
    }
    if (k.byte >= 0) {
        start = std::min(start + k.byte, size);
        end = std::min(start + 1, size);
        return true;
    }
    // A range stays on the line where its token begins; one that cuts a
    // UTF-8 character takes the whole character.
    end = std::min(end, line_end(start));
    for (int i = 0;
         i < 3 && end < size &&
         is_continuation(static_cast<unsigned char>(bytes[static_cast<std::size_t>(end)]));
         ++i)
        ++end;
    return true;
}

long long line_start(const std::string& bytes, long long offset) {
    if (offset == 0) return 0;
    const auto nl = bytes.rfind('\n', static_cast<std::size_t>(offset - 1));
    return nl == std::string::npos ? 0 : static_cast<long long>(nl) + 1;
}

// UTF-16 code units of the bytes [from, to): a byte that begins no UTF-8
// character counts as one, as the U+FFFD an editor shows for it.
long long utf16_units(const std::string& bytes, long long from, long long to) {
    long long units = 0;
    for (long long i = from; i < to; ++i) {
        const auto c = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        const int n = c >= 0xC2 && c <= 0xDF   ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 1;
        int k = 1;
        while (k < n && i + k < to &&
               is_continuation(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i + k)])))
            ++k;
        i += k - 1;  // a cut sequence shows as one U+FFFD
        units += k == n && n == 4 ? 2 : 1;
    }
    return units;
}

std::string as_hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

constexpr auto replace = nlohmann::json::error_handler_t::replace;

bool is_utf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

void write_findings(const char* name, const std::string& bytes, std::FILE* stream) {
    std::vector<Token_Place> places;
    for (const Kept& k : kept)
        if (k.number > 0) places.push_back({k.number, -1, -1});
    std::sort(places.begin(), places.end(),
              [](const Token_Place& a, const Token_Place& b) { return a.number < b.number; });
    places.erase(std::unique(places.begin(), places.end(),
                             [](const Token_Place& a, const Token_Place& b) {
                                 return a.number == b.number;
                             }),
                 places.end());
    if (!places.empty()) find_token_places(stream, places.data(), places.size());
    for (const Kept& k : kept) {
        const Token_Place* place = nullptr;
        auto it = std::lower_bound(places.begin(), places.end(), k.number,
                                   [](const Token_Place& p, long long n) { return p.number < n; });
        if (it != places.end() && it->number == k.number) place = &*it;
        const std::string text = message_text(k);
        nlohmann::ordered_json o;
        o["file"] = name;
        o["line"] = k.line;
        long long start = 0, end = 0;
        if (range_of(k, place, bytes, start, end)) {
            const long long column = start - line_start(bytes, start) + 1;
            o["column"] = column;
            o["end_column"] = column + (end - start);
            const long long first = line_start(bytes, start);
            const long long column16 = utf16_units(bytes, first, start) + 1;
            o["column_utf16"] = column16;
            o["end_column_utf16"] = column16 + utf16_units(bytes, start, end);
            o["offset"] = start;
            o["length"] = end - start;
        }
        // A message of no token is printed without a type word; it counts as an error.
        o["type"] = k.untyped ? "" : k.type == Warning ? "Warning" : "Error";
        o["severity"] = k.type == Warning ? "warning" : "error";
        o["message"] = text;
        if (!is_utf8(text)) o["message_hex"] = as_hex(text);
        if (const Message* m = message_of(k.format)) o["id"] = m->id;
        const std::string line = o.dump(-1, ' ', false, replace);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        check_standard_output();
    }
}

bool read_whole(std::FILE* f, std::string& bytes) {
    char block[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, f);
        bytes.append(block, n);
        if (n < sizeof block) return !std::ferror(f);
    }
}

[[noreturn]] void read_failed(const char* name) {
    flush_stdout_for_stderr();
    std::fprintf(stderr, "%s: cannot read ", progname);
    put_outside_text(stderr, name);
    std::fputc('\n', stderr);
    std::exit(2);
}

// The checker's per-file sequence on the stream, then its findings with
// their places: the stream is read whole first, and checked and scanned
// again from its start, or from a temporary copy when it cannot seek.
void check_file(std::FILE* f, const char* name) {
    std::string bytes;
    const long start = std::ftell(f);
    if (!read_whole(f, bytes)) read_failed(name);
    std::FILE* stream = f;
    if (start < 0 || std::fseek(f, start, SEEK_SET) != 0) {
        const int fd = open_temporary_file();
        if (fd < 0 ||
            !write_all(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
            read_failed(name);
        stream = reopen_from_start(fd);
        if (stream == nullptr) read_failed(name);
    }
    kept.clear();
    check_stream(stream, name);
    std::clearerr(stream);
    if (std::fseek(stream, stream == f ? start : 0, SEEK_SET) != 0) read_failed(name);
    write_findings(name, bytes, stream);
    if (stream != f) std::fclose(stream);
}

int json_main(int argc, char** argv) {
    prepare_standard_streams();
    escape_stderr = is_terminal(stderr);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_DFL);
#endif
    int i = read_options(argc, argv);
    print_tokens = false;  // the dump would mix with the JSON
    set_finding_observer(keep);
    bool unopened = false;
    if (i == argc) {
        check_file(stdin, "standard input");
    } else {
        for (; i < argc; ++i) {
            const char* arg = argv[i];
            if (std::strcmp(arg, "-") == 0) {
                check_file(stdin, "standard input");
                continue;
            }
            std::FILE* f = open_input_file(arg);
            if (f == nullptr) {
                flush_stdout_for_stderr();
                std::fprintf(stderr, "%s: cannot open file `", progname);
                put_outside_text(stderr, arg);
                std::fputs("'; file skipped\n", stderr);
                std::fflush(stderr);
                unopened = true;
                continue;
            }
            check_file(f, arg);
            std::fclose(f);
        }
    }
    int status = n_errors > 0 && !errors_allowed() ? 1 : 0;
    if (unopened) status = 1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) exit_write_error(errno);
    return status;
}

}  // namespace
}  // namespace zorvet

#ifdef _WIN32
int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
    char** args = zorvet::arguments_from_utf16(argc, argv);
    if (args == nullptr) {
        std::fputs("zorvet-json: command line too long\n", stderr);
        return 1;
    }
    return zorvet::json_main(argc, args);
}
#else
int main(int argc, char** argv) {
    return zorvet::json_main(argc, argv);
}
#endif
