// Paths as the companions hold them: absolute, with "/" between the parts,
// so that finding a parent folder, a file's folder or whether a file lies in
// a folder is done one way on every system. On Windows a drive path is held
// as a "file:" URI's path is written, "/C:/Users/x.tex", and a UNC path as
// "//server/share/x.tex"; native_path gives the form the system calls take.
#pragma once

#include <string>
#include <string_view>

namespace zorvet {

#ifdef _WIN32
inline constexpr bool windows_paths = true;
#else
inline constexpr bool windows_paths = false;
#endif

// Whether p, from its start, reads "/C:" (a drive) followed by "/" or nothing.
inline bool is_drive_path(std::string_view p) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return p.size() >= 3 && p[0] == '/' && letter(p[1]) && p[2] == ':' &&
           (p.size() == 3 || p[3] == '/');
}

// The folder at which a climb through parent folders stops: "/", and on
// Windows a drive ("/C:") or a UNC share ("//server/share").
inline bool is_root_folder(std::string_view p) {
    if (p == "/") return true;
    if (!windows_paths) return false;
    if (is_drive_path(p) && p.size() <= 4) return true;
    if (p.size() > 2 && p[0] == '/' && p[1] == '/') {
        size_t host_end = p.find('/', 2);
        if (host_end == std::string_view::npos) return true;
        size_t share_end = p.find('/', host_end + 1);
        return share_end == std::string_view::npos || share_end + 1 == p.size();
    }
    return false;
}

// The path as the system's calls take it: on Windows "/C:/x" is "C:/x" and
// "/C:" is "C:/"; elsewhere the path itself.
inline std::string native_path(std::string_view p) {
    if (windows_paths && is_drive_path(p)) {
        std::string out(p.substr(1));
        if (out.size() == 2) out += '/';
        return out;
    }
    return std::string(p);
}

// The held form of a path the system gave (a current folder, a program's
// own path): on Windows backslashes become "/", and "C:/x" becomes "/C:/x".
inline std::string held_path(std::string_view p) {
    std::string out(p);
    if (!windows_paths) return out;
    for (char& c : out)
        if (c == '\\') c = '/';
    if (out.size() >= 2 && out[1] == ':') {
        out.insert(out.begin(), '/');
        if (out[1] >= 'a' && out[1] <= 'z') out[1] = static_cast<char>(out[1] - 'a' + 'A');
    }
    return out;
}

// Whether two bytes of a path name the same character: on Windows, whose
// file names ignore case, ASCII letters in either case do.
inline bool same_path_byte(char a, char b) {
    if (!windows_paths) return a == b;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

}  // namespace zorvet
