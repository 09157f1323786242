// "file:" URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvet {

// The absolute path of a "file:" URI on this machine, percent escapes
// decoded; nothing for other schemes, other hosts, a NUL byte or an escaped
// "/" (%2F), or a relative path. "." and ".." are left as they are.
std::optional<std::string> uri_to_path(std::string_view uri);

// The "file:" URI of an absolute path; every byte but the unreserved ones
// and "/" is escaped.
std::string path_to_uri(std::string_view path);

}  // namespace zorvet
