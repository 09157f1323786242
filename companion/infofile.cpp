#include "companion/infofile.hpp"

#include <sys/stat.h>

#include <string_view>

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
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + i, end - i);
        if (part == "..") {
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
    return path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/');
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
        struct stat st {};
        // A folder or a pipe named .zorvet is not read by the checker either.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return at;
        if (at == "/" || (!end.empty() && at == end)) return "";
        at = parent_folder(at);
    }
}

}  // namespace zorvet
