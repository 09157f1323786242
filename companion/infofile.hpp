// Finding the info file that applies to a document: the checker reads
// ".zorvet" from its working folder, so a document is checked from the
// folder of the nearest one above it.
#pragma once

#include <string>

namespace zorvet {

// The folder of the nearest regular file ".zorvet" at or above folder
// (an absolute path), looking no higher than stop (an absolute folder at or
// above folder; empty for the file system root); empty when there is none.
std::string find_info_folder(const std::string& folder, const std::string& stop);

// The folder part of an absolute path ("/" for a file at the root).
std::string parent_folder(const std::string& path);

// An absolute path without "." and ".." parts and repeated or trailing "/",
// as the editor means it ("/a/b/../c" is "/a/c"); links are not resolved.
std::string normal_path(const std::string& path);

// Whether path lies at or below folder (both absolute, without "." or "..").
bool is_within(const std::string& path, const std::string& folder);

}  // namespace zorvet
