// "file:" URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvet {

// The absolute path of a "file:" URI on this machine, percent escapes
// decoded; nothing for other schemes, other hosts, a NUL byte or an escaped
// "/" (%2F), or a relative path. "." and ".." are left as they are. On
// Windows (paths as companion/paths.hpp holds them) file:///c%3A/x is
// /C:/x, the drive letter in capitals, backslashes are slashes, an escaped
// one (%5C) is refused like %2F, and file://server/share/x is the UNC path
// //server/share/x.
std::optional<std::string> uri_to_path(std::string_view uri);

// The "file:" URI of an absolute path; every byte but the unreserved ones
// and "/" is escaped. On Windows a drive is written as its editors write
// it, file:///c%3A/..., and a UNC path as file://server/share/...
std::string path_to_uri(std::string_view path);

}  // namespace zorvet
