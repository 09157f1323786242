#include "companion/infofile.hpp"

#include <string_view>

#include "companion/paths.hpp"
#include "companion/system.hpp"

namespace zorvet {

std::string parent_folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string normal_path(const std::string& path) {
    std::string out;
    size_t i = 0;
    // A Windows UNC path keeps its two slashes, and ".." climbs no higher
    // than the share or the drive.
    if (windows_paths && path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
        out = "/";
        i = 1;
    }
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + i, end - i);
        if (part == "..") {
            if (windows_paths && !out.empty() && is_root_folder(out)) {
                i = end + 1;
                continue;
            }
            size_t slash = out.find_last_of('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = end + 1;
    }
    return out.empty() ? "/" : out;
}

bool is_within(const std::string& path, const std::string& folder) {
    if (folder.empty() || folder == "/") return !path.empty() && path[0] == '/';
    std::string f = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (path.size() < f.size() || (path.size() > f.size() && path[f.size()] != '/')) return false;
    // Windows file names ignore case: C:/Users/A holds c:/users/a/x.tex.
    for (size_t i = 0; i < f.size(); ++i)
        if (!same_path_byte(path[i], f[i])) return false;
    return true;
}

std::string find_info_folder(const std::string& folder, const std::string& stop) {
    if (folder.empty() || folder[0] != '/') return "";
    std::string at = folder;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    std::string end = stop;
    while (end.size() > 1 && end.back() == '/') end.pop_back();
    if (!end.empty() && !is_within(at, end)) end.clear();
    for (;;) {
        std::string candidate = (at == "/" ? "" : at) + "/.zorvet";
        // A folder or a pipe named .zorvet is not read by the checker either.
        if (is_regular_file(candidate)) return at;
        // The climb ends at "/", on Windows at the drive or the share.
        if (is_root_folder(at) || (!end.empty() && at == end)) return "";
        at = parent_folder(at);
    }
}

}  // namespace zorvet
