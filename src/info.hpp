// The info table: what the checker knows about commands and environments,
// the built-in records followed by one reading of the info file ".zorvet".
#pragma once

#include <array>
#include <cstddef>

namespace zorvet {

enum Info_Key : int { blankOK = 1, mathenv = 2, skipenv = 3, mathpar = 4, skippar = 5, cmdpar = 6 };

struct InfoRecord {
    int key;            // 0 marks the end of the table
    const char* name;   // command or environment-begin text, backslash included
    const char* value;  // parameter count in its first character, or unused
};

// Resets the table to the built-in records and adds those of ".zorvet".
void fill_info_list();

// The value of the first record with this key and name, or null.
const char* value_in_info(int key, const char* name);

// The same for every key at once, by key (null where none): one lookup.
using Info_Values = std::array<const char*, cmdpar + 1>;
Info_Values info_values(const char* name);

// Does the name have a record for mathpar, skippar or cmdpar? The same as
// asking value_in_info for each, but most commands are told at once.
bool has_parameter_record(const char* name);

// The keys that some record with the name of `length` bytes from `name`
// has, as key_bit(key) each: one lookup that answers all of them. At least
// eight bytes from `name` may be read (as in the scanner's buffer).
constexpr unsigned key_bit(int key) {
    return 1u << key;
}
unsigned info_keys_buffered(const char* name, std::size_t length);

// value_in_info for such a name.
const char* value_in_info_buffered(int key, const char* name, std::size_t length);

// Changes whenever the table may have changed (each fill_info_list), so
// that answers kept elsewhere can be told stale.
unsigned info_generation();

// The table from its first record up to the record with key 0 (for tests).
const InfoRecord* info_table();

}  // namespace zorvet
