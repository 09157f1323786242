/*
 * Converts between "file:" URIs and local absolute paths, in both directions. Decoding peels the
 * URI from the left: scheme, optional host, then the path up to any query or fragment, whose
 * percent escapes are resolved byte by byte. Input it cannot map to an absolute path gives
 * nullopt, not a partial result. Encoding escapes bytes one at a time, so neither direction checks
 * that a path is valid UTF-8.
 */
#include "lsp/uri.hpp"

#include "companion/paths.hpp"

namespace zorvet {

namespace {

// Returns -1 for a character that is no hex digit, which the caller uses to refuse a malformed
// escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only a is folded to lower case, so b must be given in lower case already.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> uri_to_path(std::string_view uri) {
    if (uri.size() < 5 || !same_ignoring_case(uri.substr(0, 5), "file:")) return std::nullopt;
    std::string_view rest = uri.substr(5);
    std::string path;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        // On Windows another host is a UNC path: file://server/share/x is
        // \\server\share\x.
        if (!host.empty() && !same_ignoring_case(host, "localhost")) {
            // The host is copied without decoding, so one holding an escape, a backslash or a
            // colon is refused.
            if (!windows_paths || host.find_first_of("%\\:") != std::string_view::npos)
                return std::nullopt;
            path = "//";
            path += host;
        }
        rest.remove_prefix(slash);
    }
    // Cut before decoding, so an escaped "?" (%3F) or "#" (%23) stays part of the file name.
    size_t end = rest.find_first_of("?#");
    rest = rest.substr(0, end);
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // Both digits must lie within rest: "%4" at the end gives -1, while "%41" gives 4 * 16
            // + 1 = 65, "A".
            int hi = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
            int lo = hi >= 0 ? hex_value(rest[i + 2]) : -1;
            if (lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
            // No file name holds a "/": "..%2F" would climb out of folders
            // unseen; nor, on Windows, a "\".
            if (c == '/' || (windows_paths && c == '\\')) return std::nullopt;
        } else if (windows_paths && c == '\\') {
            c = '/';  // a path written with backslashes
        }
        // Catches a raw NUL as well as a decoded %00.
        if (c == '\0') return std::nullopt;
        path += c;
    }
    if (path.empty() || path[0] != '/') return std::nullopt;
    // A drive letter in either case is the same drive: held in capitals.
    if (windows_paths && is_drive_path(path) && path[1] >= 'a' && path[1] <= 'z')
        path[1] = static_cast<char>(path[1] - 'a' + 'A');
    return path;
}

std::string path_to_uri(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    if (windows_paths && is_drive_path(path)) {
        // As Windows editors write it: file:///c%3A/Users/...
        char letter =
            path[1] >= 'A' && path[1] <= 'Z' ? static_cast<char>(path[1] - 'A' + 'a') : path[1];
        uri += '/';
        uri += letter;
        uri += "%3A";
        // Drops "/C:", already written above; the "/" after it stays for the loop.
        path.remove_prefix(3);
    } else if (windows_paths && path.size() > 2 && path[0] == '/' && path[1] == '/') {
        path.remove_prefix(2);  // file://server/share/...
    }
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += c;
        } else {
            // Unsigned, so that a byte such as 0xE9 indexes hex with 14 and 9, never with a
            // negative number.
            unsigned char b = static_cast<unsigned char>(c);
            uri += '%';
            uri += hex[b >> 4];
            uri += hex[b & 15];
        }
    }
    return uri;
}

}  // namespace zorvet
