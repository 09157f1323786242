// Adding a record to an info file, within what the checker reads of it:
// 9999 characters at most are read (a file of 9999 already draws a message),
// nothing after a NUL, and 127 records are added to the built-in ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "companion/safefile.hpp"

namespace zorvet {

enum class AddVerdict { add, present, too_many, too_large, after_nul, bad_record };

struct InfoAddition {
    AddVerdict verdict = AddVerdict::add;
    std::string text;  // what to append to the file when verdict is add
};

// What the checker reads of an info file at most.
constexpr size_t info_read_bytes = 9999;

// What the checker reads of the info file at path: a regular file only, its
// first info_read_bytes (too_large says there are more).
FileStatus read_info_file(const std::string& path, std::string& text, std::string& why);

// What adding the record "key name" to an info file holding text would
// take; text is empty for a file that does not exist yet. The record ends
// in "\r\n" when the file's lines do.
InfoAddition plan_info_record(std::string_view text, std::string_view key, std::string_view name);

// Why a record cannot be added, for a user; empty for add.
std::string verdict_reason(AddVerdict verdict);

// Appends the record to the file ".zorvet" in folder (made when missing),
// unless the plan says no; never through a link (see open_for_append). The
// verdict, with why set when the file could not be read or written.
AddVerdict add_info_record(const std::string& folder, std::string_view key, std::string_view name,
                           std::string& why);

}  // namespace zorvet
