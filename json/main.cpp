// zorvet-json: the checker's findings, one JSON object a line, each with its
// place in the file. The checking is the checker's own (same units, same
// per-file sequence, same options, same standard error and exit status);
// only the printing differs.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "companion/messages.hpp"
#include "companion/ranges.hpp"
#include "src/platform.hpp"
#include "src/utf8.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

struct Kept {
    Msg_Type type;
    const char* format;                // the checker's constant format
    std::size_t text_at, text_length;  // the token's text in texts
    long long line;
    bool untyped;
};

// The findings of the file being checked, their tokens, and their texts end
// to end: a file can have millions of findings.
std::vector<Kept> kept;
std::vector<Finding_Token> tokens;
std::string texts;

void keep(const Finding_Report& f) {
    const std::size_t at = texts.size();
    texts += f.text;
    kept.push_back({f.type, f.format, at, texts.size() - at, f.line, f.untyped});
    tokens.push_back(finding_token(f));
}

std::string_view text_of(const Kept& k) {
    return std::string_view(texts).substr(k.text_at, k.text_length);
}

const Message* message_of(std::string_view format) {
    for (const Message& m : messages())
        if (m.group == MessageGroup::finding && m.format == format) return &m;
    return nullptr;
}

std::string as_hex(std::string_view s) {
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

bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80                 ? 1
                              : c >= 0xC2 && c <= 0xDF ? 2
                              : c >= 0xE0 && c <= 0xEF ? 3
                              : c >= 0xF0 && c <= 0xF4 ? 4
                                                       : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if (!is_utf8_continuation(static_cast<unsigned char>(s[i + k]))) return false;
        const auto c1 = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
            (c == 0xF4 && c1 > 0x8F))
            return false;
        i += n;
    }
    return true;
}

// The lines are gathered in a block of their own and written when it is
// full and at the end of each file's findings.
char out_block[1 << 16];
std::size_t out_used = 0;

void flush_block() {
    if (out_used == 0) return;
    std::fwrite(out_block, 1, out_used, stdout);
    out_used = 0;
    check_standard_output();
}

void put(std::string_view s) {
    if (s.size() > sizeof out_block - out_used) {
        flush_block();
        if (s.size() > sizeof out_block) {
            std::fwrite(s.data(), 1, s.size(), stdout);
            check_standard_output();
            return;
        }
    }
    std::memcpy(out_block + out_used, s.data(), s.size());
    out_used += s.size();
}

void put_number(const char* key, long long n) {
    char digits[24];
    const auto done = std::to_chars(digits, digits + sizeof digits, n);
    put(",\"");
    put(key);
    put("\":");
    put(std::string_view(digits, static_cast<std::size_t>(done.ptr - digits)));
}

// The UTF-8 text s escaped for the inside of a JSON string, handed to put
// in pieces.
template <class Put>
void escape(std::string_view s, Put put) {
    static const char digits[] = "0123456789abcdef";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '"' && c != '\\' && c >= 0x20 && c != 0x7F) continue;
        put(s.substr(plain, i - plain));
        plain = i + 1;
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            put(std::string_view(escaped, 2));
        } else {
            const char escaped[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            put(std::string_view(escaped, 6));
        }
    }
    put(s.substr(plain));
}

void put_escaped(std::string_view s) {
    escape(s, [](std::string_view piece) { put(piece); });
}

// A JSON string of the text: a byte that is no part of UTF-8 becomes U+FFFD.
std::string json_string(std::string_view s) {
    if (!is_utf8(s)) return nlohmann::json(std::string(s)).dump(-1, ' ', false, replace);
    std::string out = "\"";
    escape(s, [&out](std::string_view piece) { out += piece; });
    return out + "\"";
}

// The finding's message as a JSON string, written without building it: the
// formats are ASCII, so only the token's text can need the replacement.
void put_message(const Kept& k) {
    const std::string_view text = text_of(k);
    const std::string_view format(k.format);
    const std::size_t s = format.find("%s");
    if (s != std::string_view::npos && !is_utf8(text)) {
        const std::string whole = s == std::string_view::npos
                                      ? std::string(format)
                                      : std::string(format.substr(0, s)) + std::string(text) +
                                            std::string(format.substr(s + 2));
        put(",\"message\":");
        put(json_string(whole));
        put(",\"message_hex\":\"");
        put(as_hex(whole));
        put("\"");
        return;
    }
    put(",\"message\":\"");
    if (s == std::string_view::npos) {
        put_escaped(format);
    } else {
        put_escaped(format.substr(0, s));
        put_escaped(text);
        put_escaped(format.substr(s + 2));
    }
    put("\"");
}

// The ",\"id\":..." member of a format, found once for each format.
std::string_view id_member(const char* format) {
    static std::vector<std::pair<const char*, std::string>> known;
    for (const auto& [f, member] : known)
        if (f == format) return member;
    std::string member;
    if (const Message* m = message_of(format)) member = ",\"id\":" + json_string(m->id);
    known.emplace_back(format, std::move(member));
    return known.back().second;
}

void write_findings(const char* name, const std::string& bytes, std::FILE* stream) {
    const std::vector<Finding_Range> ranges = find_ranges(stream, bytes, tokens);
    const std::string file_member = "{\"file\":" + json_string(name) + ",\"line\":";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Kept& k = kept[i];
        const Finding_Range& r = ranges[i];
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof digits, k.line);
        put(file_member);
        put(std::string_view(digits, static_cast<std::size_t>(done.ptr - digits)));
        if (r.placed) {
            put_number("column", r.column);
            put_number("end_column", r.end_column);
            put_number("column_utf16", r.column16);
            put_number("end_column_utf16", r.end_column16);
            put_number("offset", r.start);
            put_number("length", r.end - r.start);
        }
        // A message of no token is printed without a type word; it counts as an error.
        put(k.untyped           ? ",\"type\":\"\""
            : k.type == Warning ? ",\"type\":\"Warning\""
                                : ",\"type\":\"Error\"");
        put(k.type == Warning ? ",\"severity\":\"warning\"" : ",\"severity\":\"error\"");
        put_message(k);
        put(id_member(k.format));
        put("}\n");
    }
    flush_block();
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
    tokens.clear();
    texts.clear();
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
    const bool unopened = !check_file_arguments(argc, argv, i, check_file);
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
