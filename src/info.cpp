// The info table: the built-in records followed by one reading of ".zorvet".
// Owns the table, the text buffer that info-file records point into, the
// line counter of the reading and a hash index that answers lookups.
#include "src/info.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "src/platform.hpp"
#include "src/token.hpp"
#include "src/zorvet.hpp"

namespace zorvet {
namespace {

constexpr int n_builtin = 129;
constexpr int max_records = 256;        // the table holds one end record more
constexpr std::size_t max_text = 9999;  // characters read from the info file
constexpr const char* info_file_name = ".zorvet";

// clang-format off
constexpr std::array<InfoRecord, n_builtin> builtin_info{{
    // Commands whose first n braced parameters are math.
    {mathpar, R"(\ensuremath)",           "1"},

    // Environments whose body is math.
    {mathenv, R"(\begin{math})",          ""},
    {mathenv, R"(\begin{displaymath})",   ""},
    {mathenv, R"(\begin{equation})",      ""},
    {mathenv, R"(\begin{eqnarray})",      ""},
    {mathenv, R"(\begin{eqnarray*})",     ""},

    // Commands and environments whose n braced parameters are not checked.
    {skippar, R"(\begin{array})",         "1"},
    {skippar, R"(\begin{figure})",        "0"},
    {skippar, R"(\begin{figure*})",       "0"},
    {skippar, R"(\begin{filecontents})",  "1"},
    {skippar, R"(\begin{filecontents*})", "1"},
    {skippar, R"(\begin{list})",          "2"},
    {skippar, R"(\newenvironment)",       "3"},
    {skippar, R"(\begin{minipage})",      "1"},
    {skippar, R"(\begin{table})",         "0"},
    {skippar, R"(\begin{table*})",        "0"},
    {skippar, R"(\begin{tabular})",       "1"},
    {skippar, R"(\begin{tabular*})",      "1"},
    {skippar, R"(\label)",                "1"},
    {skippar, R"(\ref)",                  "1"},
    {skippar, R"(\pageref)",              "1"},
    {skippar, R"(\cite)",                 "1"},
    {skippar, R"(\include)",              "1"},
    {skippar, R"(\includeonly)",          "1"},
    {skippar, R"(\input)",                "1"},
    {skippar, R"(\includegraphics)",      "1"},
    {skippar, R"(\usepackage)",           "1"},
    {skippar, R"(\url)",                  "1"},

    // Environments skipped unread up to their end token.
    {skipenv, R"(\begin{verbatim})",      "1"},
    {skipenv, R"(\begin{verbatim*})",     "1"},

    // Commands whose first argument is a braced command name.
    {cmdpar,  R"(\addtolength)",          "1"},
    {cmdpar,  R"(\newcommand)",           "1"},
    {cmdpar,  R"(\newcommand*)",          "1"},
    {cmdpar,  R"(\newfont)",              "1"},
    {cmdpar,  R"(\newlength)",            "1"},
    {cmdpar,  R"(\newsavebox)",           "1"},
    {cmdpar,  R"(\providecommand*)",      "1"},
    {cmdpar,  R"(\renewcommand)",         "1"},
    {cmdpar,  R"(\savebox)",              "1"},
    {cmdpar,  R"(\sbox)",                 "1"},
    {cmdpar,  R"(\setlength)",            "1"},
    {cmdpar,  R"(\settodepth)",           "1"},
    {cmdpar,  R"(\settoheight)",          "1"},
    {cmdpar,  R"(\settolength)",          "1"},
    {cmdpar,  R"(\usebox)",               "1"},

    // Commands that may be followed by a blank.
    {blankOK, R"(\maketitle)",            ""},
    {blankOK, R"(\raggedbottom)",         ""},
    {blankOK, R"(\frontmatter)",          ""},
    {blankOK, R"(\tableofcontents)",      ""},
    {blankOK, R"(\listoffigures)",        ""},
    {blankOK, R"(\listoftables)",         ""},
    {blankOK, R"(\mainmatter)",           ""},
    {blankOK, R"(\abstract)",             ""},
    {blankOK, R"(\appendix)",             ""},
    {blankOK, R"(\backmatter)",           ""},
    {blankOK, R"(\batchmode)",            ""},
    {blankOK, R"(\btPrintAll)",           ""},
    {blankOK, R"(\clearpage)",            ""},
    {blankOK, R"(\cleardoublepage)",      ""},
    {blankOK, R"(\flushbottom)",          ""},
    {blankOK, R"(\hline)",                ""},
    {blankOK, R"(\ldots)",                ""},
    {blankOK, R"(\vdots)",                ""},
    {blankOK, R"(\item)",                 ""},
    {blankOK, R"(\and)",                  ""},
    {blankOK, R"(\ifnum)",                ""},
    {blankOK, R"(\else)",                 ""},
    {blankOK, R"(\empty)",                ""},
    {blankOK, R"(\makeindex)",            ""},
    {blankOK, R"(\newpage)",              ""},
    {blankOK, R"(\newline)",              ""},
    {blankOK, R"(\nobreak)",              ""},
    {blankOK, R"(\noindent)",             ""},
    {blankOK, R"(\normalfont)",           ""},
    {blankOK, R"(\not)",                  ""},
    {blankOK, R"(\or)",                   ""},
    {blankOK, R"(\pagebreak)",            ""},
    {blankOK, R"(\par)",                  ""},
    {blankOK, R"(\parindent)",            ""},
    {blankOK, R"(\printindex)",           ""},
    {blankOK, R"(\raggedleft)",           ""},
    {blankOK, R"(\raggedright)",          ""},
    {blankOK, R"(\sloppy)",               ""},
    {blankOK, R"(\space)",                ""},
    {blankOK, R"(\vfill)",                ""},
    {blankOK, R"(\vskip)",                ""},
    {blankOK, R"(\csname)",               ""},
    {blankOK, R"(\hbox)",                 ""},
    {blankOK, R"(\hfill)",                ""},
    {blankOK, R"(\hss)",                  ""},
    {blankOK, R"(\centering)",            ""},
    {blankOK, R"(\indent)",               ""},
    {blankOK, R"(\kern)",                 ""},
    {blankOK, R"(\kill)",                 ""},
    {blankOK, R"(\footnotesize)",         ""},
    {blankOK, R"(\scriptsize)",           ""},
    {blankOK, R"(\tiny)",                 ""},
    {blankOK, R"(\small)",                ""},
    {blankOK, R"(\normalsize)",           ""},
    {blankOK, R"(\large)",                ""},
    {blankOK, R"(\Large)",                ""},
    {blankOK, R"(\LARGE)",                ""},
    {blankOK, R"(\huge)",                 ""},
    {blankOK, R"(\Huge)",                 ""},
    {blankOK, R"(\HUGE)",                 ""},
    {blankOK, R"(\protect)",              ""},
    {blankOK, R"(\quad)",                 ""},
    {blankOK, R"(\tabularnewline)",       ""},
    {blankOK, R"(\vrule)",                ""},
    {blankOK, R"(\vtop)",                 ""},
    {blankOK, R"(\smallskip)",            ""},
    {blankOK, R"(\medskip)",              ""},
    {blankOK, R"(\bigskip)",              ""},
    {blankOK, R"(\mdseries)",             ""},
    {blankOK, R"(\bfseries)",             ""},
    {blankOK, R"(\rmfamily)",             ""},
    {blankOK, R"(\ttfamily)",             ""},
    {blankOK, R"(\sffamily)",             ""},
    {blankOK, R"(\itshape)",              ""},
    {blankOK, R"(\scshape)",              ""},
    {blankOK, R"(\md)",                   ""},
    {blankOK, R"(\bf)",                   ""},
    {blankOK, R"(\rm)",                   ""},
    {blankOK, R"(\tt)",                   ""},
    {blankOK, R"(\sf)",                   ""},
    {blankOK, R"(\it)",                   ""},
    {blankOK, R"(\sc)",                   ""},
    {blankOK, R"(\em)",                   ""},
    {blankOK, R"(\relax)",                ""},
}};
// clang-format on

constexpr bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Every stored name begins with a backslash; value_in_info relies on it.
static_assert([] {
    for (const InfoRecord& r : builtin_info)
        if (r.name[0] != '\\') return false;
    return true;
}());

static_assert(
    [] {
        for (std::size_t i = 0; i < builtin_info.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (same_text(builtin_info[i].name, builtin_info[j].name)) return false;
        return true;
    }(),
    "no two built-in records share a name");

// The lookup index, open-addressed: a slot holds a name by its length (0 for
// an empty slot), its first and last eight bytes and the keys it has records
// for, so that one probe with a few compares answers most lookups; beside it
// the table index of a record that bears the name, and for each key the table
// index of the first record with that key and name, or -1.
constexpr int n_keys = cmdpar;
struct Slot {
    std::uint64_t head;  // the first eight bytes, zero-padded
    std::uint64_t tail;  // the last eight bytes (the head if no more)
    std::uint32_t length;
    unsigned keys;  // key_bit of each key with a record
};

// Twice the table size, so a probe sequence stays short and always ends at an
// empty slot.
constexpr std::uint32_t n_slots = 512;
static_assert(n_slots >= 2 * max_records);

using Table = std::array<InfoRecord, max_records + 1>;
struct Index {
    std::array<Slot, n_slots> slots;
    std::array<int, n_slots> named;
    std::array<std::array<int, n_keys>, n_slots> first;  // by key - 1
};

// A name as the index compares it.
struct Name_Key {
    std::uint64_t head, tail;
    std::size_t length;
};

// Up to eight bytes from s, the first one lowest, as a little-endian load gives them.
constexpr std::uint64_t packed(const char* s, std::size_t k) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < k; ++i)
        v |= std::uint64_t{static_cast<unsigned char>(s[i])} << 8 * i;
    return v;
}

constexpr Name_Key key_of(std::string_view name) {
    const std::size_t n = name.size();
    const std::uint64_t head = packed(name.data(), n < 8 ? n : 8);
    return {head, n > 8 ? packed(name.data() + n - 8, 8) : head, n};
}

// The same for a name of n bytes from p, where p[0] to p[7] may all be read.
inline Name_Key key_of_buffered(const char* p, std::size_t n) {
    if constexpr (std::endian::native != std::endian::little) {
        return key_of(std::string_view(p, n));
    } else {
        std::uint64_t head;
        std::memcpy(&head, p, 8);
        if (n < 8) head &= (std::uint64_t{1} << 8 * n) - 1;
        std::uint64_t tail = head;
        if (n > 8) std::memcpy(&tail, p + n - 8, 8);
        return {head, tail, n};
    }
}

// The same for a NUL-terminated name, read no further than its NUL.
inline Name_Key key_of_text(const char* name) {
    const std::size_t n = std::strlen(name);
    return n >= 8 ? key_of_buffered(name, n) : key_of(std::string_view(name, n));
}

constexpr std::uint32_t first_probe(const Name_Key& k) {
    std::uint64_t h = (k.head ^ (k.tail * 0x9E3779B97F4A7C15u) ^ k.length) * 0xBF58476D1CE4E5B9u;
    return static_cast<std::uint32_t>(h >> 40) & (n_slots - 1);
}

// The slot of this name (whose bytes `name` points to), or the empty slot
// where it would go. Names of up to 16 bytes are told by their key alone.
constexpr std::uint32_t slot_of(const Index& index, const Table& table, const Name_Key& k,
                                const char* name) {
    for (std::uint32_t s = first_probe(k);; s = (s + 1) & (n_slots - 1)) {
        const Slot& slot = index.slots[s];
        if (slot.length == 0) return s;
        if (slot.head == k.head && slot.tail == k.tail && slot.length == k.length &&
            (k.length <= 16 ||
             std::string_view(table[static_cast<std::size_t>(index.named[s])].name, k.length) ==
                 std::string_view(name, k.length)))
            return s;
    }
}

// Enters table[i] into the index unless an earlier record has the same key and
// name: only the first of them can ever be the answer of a lookup.
constexpr void index_record(Index& index, const Table& table, int i) {
    const InfoRecord& r = table[static_cast<std::size_t>(i)];
    const Name_Key k = key_of(r.name);
    const std::uint32_t s = slot_of(index, table, k, r.name);
    Slot& slot = index.slots[s];
    if (slot.length == 0) {
        slot = {k.head, k.tail, static_cast<std::uint32_t>(k.length), 0};
        index.named[s] = i;
    }
    slot.keys |= key_bit(r.key);
    int& first = index.first[s][static_cast<std::size_t>(r.key - 1)];
    if (first < 0) first = i;
}

// A quick first test for lookups: a bit for each key with the three bytes
// after the backslash of a stored name. Most commands of a document, and most
// keys asked of a known command, find their bit clear and are answered
// without hashing the whole name.
using Prefixes = std::array<std::uint64_t, 65536 / 64>;

constexpr unsigned prefix_hash(int key, unsigned b1, unsigned b2, unsigned b3) {
    const std::uint32_t h = static_cast<std::uint32_t>(key) * 0x9E3779B1u ^ b1 * 0x85EBCA6Bu ^
                            b2 * 0xC2B2AE35u ^ b3 * 0x27D4EB2Fu;
    return (h ^ h >> 16) & 0xFFFF;
}

// Of a NUL-terminated name, read no further than its NUL.
constexpr unsigned prefix_of(int key, const char* name) {
    const auto b1 = static_cast<unsigned char>(name[1]);
    const auto b2 = b1 != 0 ? static_cast<unsigned char>(name[2]) : 0u;
    const auto b3 = b2 != 0 ? static_cast<unsigned char>(name[3]) : 0u;
    return prefix_hash(key, b1, b2, b3);
}

// Records with parameters are noted under one more key as well, so that a
// command without any is told at once, and every record under another.
constexpr int any_parameters = 7;
constexpr int any_key = 8;

constexpr void note_bit(Prefixes& prefixes, int key, const char* name) {
    const unsigned p = prefix_of(key, name);
    prefixes[p >> 6] |= std::uint64_t{1} << (p & 63);
}

constexpr void note_prefix(Prefixes& prefixes, int key, const char* name) {
    note_bit(prefixes, key, name);
    note_bit(prefixes, any_key, name);
    if (key == mathpar || key == skippar || key == cmdpar) note_bit(prefixes, any_parameters, name);
}

constexpr Table builtin_table = [] {
    Table t{};
    for (std::size_t i = 0; i < builtin_info.size(); ++i) t[i] = builtin_info[i];
    t[n_builtin] = {0, "", ""};
    return t;
}();

constexpr Index builtin_index = [] {
    Index index{};
    for (auto& first : index.first) first.fill(-1);
    for (int i = 0; i < n_builtin; ++i) index_record(index, builtin_table, i);
    return index;
}();

constexpr Prefixes builtin_prefixes = [] {
    Prefixes prefixes{};
    for (const InfoRecord& r : builtin_table)
        if (r.key != 0) note_prefix(prefixes, r.key, r.name);
    return prefixes;
}();

Table info = builtin_table;                 // the records; key 0 behind the last one
Prefixes info_prefixes = builtin_prefixes;  // keys and first bytes of the stored names
Index info_index = builtin_index;           // name -> first record of each key
int n_records = n_builtin;                  // records in use; the next goes here
unsigned generation = 0;                    // fillings of the table so far
char buffer[max_text + 1];                  // the info file's text, fields cut in place
int ln_cnt = 0;                             // number of the info-file line at hand

constexpr std::array<const char*, 5> keywords{"blankOK", "mathenv", "skipenv", "mathpar",
                                              "skippar"};
static_assert(blankOK == 1 && skippar == 5, "keywords give keys 1 to 5 in order");

void info_file_error(const char* format, const char* arg) {
    flush_stdout_for_stderr();
    std::fprintf(stderr, "%s:%d: ", info_file_name, ln_cnt);
    // The one "%s" of the format takes a field of the file.
    const char* s = std::strstr(format, "%s");
    if (s == nullptr) {
        std::fputs(format, stderr);
    } else {
        std::fwrite(format, 1, static_cast<std::size_t>(s - format), stderr);
        put_outside_text(stderr, arg);
        std::fputs(s + 2, stderr);
    }
    std::fputs(" in info file\n", stderr);
}

char* get_text(char* p) {
    while (*p != '\0' && !is_blank(*p)) ++p;
    return p;
}

char* zero_to_next_field(char* p) {
    while (is_blank(*p)) *p++ = '\0';
    return p;
}

bool is_conflicting(int key, const char* name, int first, int second) {
    return (key == first && value_in_info(second, name) != nullptr) ||
           (key == second && value_in_info(first, name) != nullptr);
}

// Handles one line of the info file (its newline already cut off); false when
// the table is full and reading stops.
bool take_line(char* line) {
    if (line[0] == '%') {
        ++ln_cnt;
        return true;
    }
    if (n_records == max_records) {
        info_file_error("too many records", "");
        return false;
    }
    ++ln_cnt;

    char* key_field = line;
    char* name = zero_to_next_field(get_text(key_field));
    char* value = zero_to_next_field(get_text(name));
    zero_to_next_field(get_text(value));

    int key = 0;
    for (std::size_t k = 0; k < keywords.size(); ++k)
        if (std::strcmp(key_field, keywords[k]) == 0) key = static_cast<int>(k) + 1;
    if (key == 0) {
        if (key_field[0] != '\0') info_file_error("unknown key `%s'", key_field);
        return true;
    }
    if (name[0] != '\\') {
        info_file_error("%s is not a command", name);
        return true;
    }
    if ((key == mathenv || key == skipenv) && std::strncmp(name, R"(\begin{)", 7) != 0) {
        info_file_error("%s is not an environment command", name);
        return true;
    }
    if (is_conflicting(key, name, mathpar, skippar) || is_conflicting(key, name, mathenv, skipenv))
        info_file_error("conflicting definition", "");

    info[static_cast<std::size_t>(n_records)] = {key, name, value};
    index_record(info_index, info, n_records);
    note_prefix(info_prefixes, info[static_cast<std::size_t>(n_records)].key,
                info[static_cast<std::size_t>(n_records)].name);
    ++n_records;
    return true;
}

}  // namespace

void fill_info_list() {
    ++generation;
    // A reading that added no record left the built-in table as it was.
    if (n_records != n_builtin) {
        info = builtin_table;
        info_index = builtin_index;
        info_prefixes = builtin_prefixes;
        n_records = n_builtin;
    }
    ln_cnt = 0;

    // Only a regular file is read: opening a named pipe would wait for a
    // writer, and other kinds of file cannot hold records. Binary mode, so
    // that the text is the same bytes on every system (a carriage return
    // and a Ctrl-Z are kept).
    std::FILE* file = open_regular_file(info_file_name);
    if (file == nullptr) return;
    const std::size_t n = std::fread(buffer, 1, max_text, file);
    // A directory opens but cannot be read: it counts as no info file.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return;
    buffer[n] = '\0';
    if (n == max_text) info_file_error("info file %s too large; tail ignored", info_file_name);

    // The text ends at its first NUL; a final newline begins no further line.
    char* line = buffer;
    while (*line != '\0') {
        char* end = std::strchr(line, '\n');
        char* next = end != nullptr ? end + 1 : line + std::strlen(line);
        if (end != nullptr) *end = '\0';
        if (!take_line(line)) return;
        line = next;
    }
}

// Equal to walking the table for the first record with this key and name: the
// index holds exactly the first record of each (key, name), and every stored
// name begins with a backslash, so other names are answered at once.
const char* value_in_info(int key, const char* name) {
    // Most names are told by their first bytes, before their length is known.
    if (name[0] != '\\' || key < 1 || key > n_keys) return nullptr;
    const unsigned p = prefix_of(key, name);
    if ((info_prefixes[p >> 6] >> (p & 63) & 1) == 0) return nullptr;
    const std::uint32_t s = slot_of(info_index, info, key_of_text(name), name);
    const int first = info_index.first[s][static_cast<std::size_t>(key - 1)];
    return first < 0 ? nullptr : info[static_cast<std::size_t>(first)].value;
}

Info_Values info_values(const char* name) {
    Info_Values values{};
    if (name[0] != '\\') return values;
    const unsigned p = prefix_of(any_key, name);
    if ((info_prefixes[p >> 6] >> (p & 63) & 1) == 0) return values;
    const std::uint32_t s = slot_of(info_index, info, key_of_text(name), name);
    for (int key = 1; key <= n_keys; ++key) {
        const int first = info_index.first[s][static_cast<std::size_t>(key - 1)];
        if (first >= 0)
            values[static_cast<std::size_t>(key)] = info[static_cast<std::size_t>(first)].value;
    }
    return values;
}

bool has_parameter_record(const char* name) {
    if (name[0] != '\\') return false;
    const unsigned p = prefix_of(any_parameters, name);
    if ((info_prefixes[p >> 6] >> (p & 63) & 1) == 0) return false;
    const unsigned keys = info_index.slots[slot_of(info_index, info, key_of_text(name), name)].keys;
    return (keys & (key_bit(mathpar) | key_bit(skippar) | key_bit(cmdpar))) != 0;
}

unsigned info_keys_buffered(const char* name, std::size_t length) {
    if (length == 0 || name[0] != '\\') return 0;
    return info_index.slots[slot_of(info_index, info, key_of_buffered(name, length), name)].keys;
}

const char* value_in_info_buffered(int key, const char* name, std::size_t length) {
    if (length == 0 || name[0] != '\\' || key < 1 || key > n_keys) return nullptr;
    const std::uint32_t s = slot_of(info_index, info, key_of_buffered(name, length), name);
    const int first = info_index.first[s][static_cast<std::size_t>(key - 1)];
    return first < 0 ? nullptr : info[static_cast<std::size_t>(first)].value;
}

unsigned info_generation() {
    return generation;
}

const InfoRecord* info_table() {
    return info.data();
}

}  // namespace zorvet
