// Adding a record to an info file, within what the checker reads of it:
// 9999 characters at most are read (a file of 9999 already draws a message)
// and 127 records are added to the built-in ones.
#pragma once

#include <string>
#include <string_view>

namespace zorvet {

enum class AddVerdict { add, present, too_many, too_large, bad_record };

struct InfoAddition {
    AddVerdict verdict = AddVerdict::add;
    std::string text;  // what to append to the file when verdict is add
};

// What adding the record "key name" to an info file holding text would
// take; text is empty for a file that does not exist yet.
InfoAddition plan_info_record(std::string_view text, std::string_view key, std::string_view name);

// Why a record cannot be added, for a user; empty for add.
std::string verdict_reason(AddVerdict verdict);

// Appends the record to the info file at path (made when missing), unless
// the plan says no; the verdict, with why set when the file could not be
// read or written.
AddVerdict add_info_record(const std::string& path, std::string_view key, std::string_view name,
                           std::string& why);

}  // namespace zorvet
