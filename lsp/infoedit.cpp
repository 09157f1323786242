/*
 * Decides whether one more record fits in an info file and appends it when it does.
 * add_info_record opens the file, reads its first bytes through the descriptor it will also write
 * to, and hands them to plan_info_record, which touches no file and returns a verdict with the
 * exact bytes to append. verdict_reason turns a verdict into a sentence for the user. A failed
 * read or write is told through why, not through the verdict.
 */
#include "lsp/infoedit.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvet {

namespace {

constexpr size_t max_text = 9998;  // a file of 9999 characters has its tail ignored
constexpr int max_records = 127;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Cuts the field off the front of line, so that a second call finds the one after it: "mathenv
// \begin{x} rest" gives "mathenv", then "\begin{x}". At the end of the line the field is empty.
std::string_view next_field(std::string_view& line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t end = i;
    while (end < line.size() && !is_blank(line[end])) ++end;
    std::string_view field = line.substr(i, end - i);
    line.remove_prefix(end);
    return field;
}

bool is_keyword(std::string_view key) {
    return key == "blankOK" || key == "mathenv" || key == "skipenv" || key == "mathpar" ||
           key == "skippar";
}

}  // namespace

InfoAddition plan_info_record(std::string_view text, std::string_view key, std::string_view name) {
    InfoAddition plan;
    bool name_ok = !name.empty() && name[0] == '\\' && name.size() <= 256;
    for (char c : name)
        if (is_blank(c) || c == '\0') name_ok = false;
    if (!is_keyword(key) || !name_ok ||
        ((key == "mathenv" || key == "skipenv") && name.substr(0, 7) != R"(\begin{)")) {
        plan.verdict = AddVerdict::bad_record;
        return plan;
    }
    // The records the checker takes from the file, read as it reads them:
    // up to the first NUL, and once the table is full the next line that is
    // no comment stops the reading.
    std::string_view read = text.substr(0, max_text + 1);
    const bool nul = read.find('\0') != std::string_view::npos;
    read = read.substr(0, read.find('\0'));
    int records = 0;
    while (!read.empty()) {
        size_t nl = read.find('\n');
        std::string_view line = read.substr(0, nl);
        read.remove_prefix(nl == std::string_view::npos ? read.size() : nl + 1);
        if (!line.empty() && line[0] == '%') continue;
        // Comments were passed over above even with a full table, but a blank or malformed line
        // ends the reading here. A duplicate further down is therefore not found, and the verdict
        // is too_many.
        if (records >= max_records) break;
        if (line.empty() || is_blank(line[0])) continue;
        std::string_view k = next_field(line);
        std::string_view n = next_field(line);
        if (!is_keyword(k) || n.empty() || n[0] != '\\') continue;
        if ((k == "mathenv" || k == "skipenv") && n.substr(0, 7) != R"(\begin{)") continue;
        if (k == key && n == name) {
            plan.verdict = AddVerdict::present;
            return plan;
        }
        ++records;
    }
    if (records >= max_records) {
        plan.verdict = AddVerdict::too_many;
        return plan;
    }
    if (nul) {
        plan.verdict = AddVerdict::after_nul;
        return plan;
    }
    size_t nl = text.find('\n');
    // The first line's end stands for the whole file; a file without a line feed gets "\n".
    const char* end =
        nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
    // Without this the record would run on from an unfinished last line.
    if (!text.empty() && text.back() != '\n') plan.text = end;
    plan.text += std::string(key) + " " + std::string(name) + end;
    // "mathenv \begin{x}" and its "\n" are 18 bytes: a file of 9980 bytes that ends in a line feed
    // still takes them (9998), one of 9981 does not.
    if (text.size() + plan.text.size() > max_text) {
        plan.verdict = AddVerdict::too_large;
        plan.text.clear();
    }
    return plan;
}

std::string verdict_reason(AddVerdict verdict) {
    switch (verdict) {
        case AddVerdict::add:
            return "";
        case AddVerdict::present:
            return "the info file already holds this record";
        case AddVerdict::too_many:
            return "the info file already holds the 127 records the checker reads";
        case AddVerdict::too_large:
            return "the info file would grow beyond the 9998 characters the checker reads whole";
        case AddVerdict::after_nul:
            return "the info file holds a NUL character, after which the checker reads nothing";
        case AddVerdict::bad_record:
            return "this is not a record the info file can hold";
    }
    return "";
}

FileStatus read_info_file(const std::string& path, std::string& text, std::string& why) {
    return read_regular_file(path, info_read_bytes, text, why);
}

AddVerdict add_info_record(const std::string& folder, std::string_view key, std::string_view name,
                           std::string& why) {
    int fd = open_for_append(folder, ".zorvet", why);
    if (fd < 0) return AddVerdict::too_large;
    std::string text;
    const std::string path = (folder == "/" ? "" : folder) + "/.zorvet";
    InfoAddition plan;
    if (!read_at_most(fd, info_read_bytes, text)) {
        why = "cannot read " + path + ": " + std::strerror(errno);
    } else {
        plan = plan_info_record(text, key, name);
        if (plan.verdict == AddVerdict::add && !write_all(fd, plan.text))
            why = "cannot write " + path + ": " + std::strerror(errno);
    }
    close(fd);
    return plan.verdict;
}

}  // namespace zorvet
