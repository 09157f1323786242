/*
 * Finds the packages and classes that a LaTeX text loads and assembles one info file from the
 * records kept for them in a built-in table. The text is stripped of comments and searched for
 * loading commands; the names found are then expanded through the "% loads:" lines of their files.
 * Package files go in whole or are left out, while the general and kernel files fill the remaining
 * room record by record. One set of records already written is shared by both stages, so a record
 * appears once, from the first source that supplied it.
 */
#include "infofile/packages.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace zorvet {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A package name as found on CTAN: letters, digits and a few signs.
bool is_package_name(std::string_view name) {
    // An empty piece of a list, as after a trailing comma, is turned away here.
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

// The text without its comments: from an unescaped % to the end of the line.
std::string without_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash is copied together with the character after it, so "\%" starts no comment,
        // while in "\\%" the pair is used up first and the percent sign does start one.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
        } else if (text[i] == '%') {
            while (i < text.size() && text[i] != '\n') ++i;
            // The line feed is kept so that the words on either side of a comment do not run
            // together.
            if (i < text.size()) out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

size_t skip_blanks(std::string_view s, size_t i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

// The position after a bracketed group that starts at i (brackets nest).
size_t skip_options(std::string_view s, size_t i) {
    // The position i must be that of the opening bracket. For "[a[b]c]{x}" depth goes 1, 2, 1, 0
    // and the result is the position of "{". A group left open gives s.size(), which the caller
    // treats as a missing argument.
    int depth = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '[') ++depth;
        if (s[i] == ']' && --depth == 0) return i + 1;
    }
    return i;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Identifies a record for the sets below. The rest of the line takes no part, so two lines with
// the same keyword and name count as duplicates even when they differ after that.
struct Record {
    std::string key, name;
    bool operator<(const Record& o) const { return std::tie(key, name) < std::tie(o.key, o.name); }
};

// A record line's keyword and name; false for comments and empty lines.
bool record_of(std::string_view line, Record& r) {
    // A line that starts with a blank is no record either.
    if (line.empty() || line[0] == '%' || is_blank(line[0])) return false;
    size_t k = 0;
    while (k < line.size() && !is_blank(line[k])) ++k;
    size_t n = skip_blanks(line, k);
    size_t e = n;
    while (e < line.size() && !is_blank(line[e])) ++e;
    r.key = std::string(line.substr(0, k));
    r.name = std::string(line.substr(n, e - n));
    return true;
}

// The views point into the caller's text, which must outlive them. A final line feed adds no empty
// last line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

// The names on a file's "% loads:" line.
std::vector<std::string> loads_of(std::string_view text) {
    std::vector<std::string> names;
    constexpr std::string_view mark = "% loads:";
    for (std::string_view line : lines_of(text)) {
        if (line.substr(0, mark.size()) != mark) continue;
        line.remove_prefix(mark.size());
        while (!(line = trim(line)).empty()) {
            size_t e = 0;
            while (e < line.size() && !is_blank(line[e])) ++e;
            names.emplace_back(line.substr(0, e));
            line.remove_prefix(e);
        }
    }
    return names;
}

}  // namespace

const PackageFile* find_package_file(std::string_view name) {
    for (size_t i = 0; i < package_file_count; ++i)
        if (name == package_file_table[i].name) return &package_file_table[i];
    return nullptr;
}

// Names come back in order of first appearance, each once.
std::vector<std::string> loaded_packages(std::string_view text) {
    static constexpr std::string_view commands[] = {"usepackage", "RequirePackage", "documentclass",
                                                    "LoadClass"};
    std::string plain = without_comments(text);
    std::string_view s = plain;
    std::vector<std::string> names;
    std::set<std::string, std::less<>> seen;
    for (size_t i = s.find('\\'); i != std::string_view::npos; i = s.find('\\', i + 1)) {
        size_t start = i + 1, end = start;
        while (end < s.size() && is_letter(s[end])) ++end;
        std::string_view word = s.substr(start, end - start);
        if (std::find(std::begin(commands), std::end(commands), word) == std::end(commands))
            continue;
        size_t p = skip_blanks(s, end);
        if (p < s.size() && s[p] == '[') p = skip_blanks(s, skip_options(s, p));
        if (p >= s.size() || s[p] != '{') continue;
        size_t close = s.find('}', p);
        // With no closing brace from here on, no later command can have a complete argument
        // either.
        if (close == std::string_view::npos) break;
        std::string_view list = s.substr(p + 1, close - p - 1);
        while (!list.empty()) {
            size_t comma = list.find(',');
            std::string_view name = trim(list.substr(0, comma));
            if (is_package_name(name) && seen.insert(std::string(name)).second)
                names.emplace_back(name);
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
        i = close;
    }
    return names;
}

AssembledInfo assemble_info_file(const std::vector<std::string>& packages) {
    AssembledInfo out;
    // Each package followed by what it loads, each once; the kernel's file
    // comes last, record by record.
    std::vector<std::string> order;
    // Marked as visited from the start, so the kernel's file is not taken as a package even when a
    // document or a "% loads:" line names it.
    std::set<std::string> queued{"latex"};
    auto visit = [&](auto& self, const std::string& name, int depth) -> void {
        // The depth is tested first, so a name refused for its depth stays unmarked and can still
        // be reached by a shorter path. Marking a name before its loads are followed also ends
        // cycles.
        if (depth > 8 || !queued.insert(name).second) return;
        const PackageFile* f = find_package_file(name);
        if (f == nullptr) return;
        order.push_back(name);
        for (const std::string& loaded : loads_of(f->text)) self(self, loaded, depth + 1);
    };
    for (const std::string& p : packages) visit(visit, p, 0);

    // The header names the files taken; until they are known it names all
    // of them, which is never shorter, so the limit holds for the end text.
    auto header = [](const std::vector<std::string>& files) {
        std::string names;
        for (const std::string& p : files) names += (names.empty() ? "" : ", ") + p;
        return "% zorvet info file made by zorvet-infofile for documents that load " +
               (names.empty() ? std::string("no package with records of its own") : names) +
               ";\n% then the commonest records for other packages and for TeX as room "
               "allows.\n% Add your own records below.\n";
    };
    std::string body;
    size_t reserved = header(order).size();
    std::set<Record> have;
    auto fits = [&](int records, size_t chars) {
        return out.records + records <= assembled_max_records &&
               reserved + body.size() + chars <= assembled_max_chars;
    };
    for (const std::string& p : order) {
        std::string part = "%\n";
        // Kept apart from have until the whole file is known to fit; otherwise a file left out
        // would keep later ones from supplying the same records.
        std::set<Record> added;
        for (std::string_view line : lines_of(find_package_file(p)->text)) {
            if (line.substr(0, 8) == "% loads:") continue;
            Record r;
            if (record_of(line, r) && (have.count(r) != 0 || !added.insert(r).second)) continue;
            part.append(line).append("\n");
        }
        // Every record is already present through earlier files, so the package counts as taken
        // and its comments are not written.
        if (added.empty()) {
            out.taken.push_back(p);
        } else if (!fits(static_cast<int>(added.size()), part.size())) {
            // Later packages are still tried, since a smaller one may fit.
            out.left_out.push_back(p);
        } else {
            body += part;
            out.records += static_cast<int>(added.size());
            have.insert(added.begin(), added.end());
            out.taken.push_back(p);
        }
    }
    // Then the general file and the kernel's, a record at a time, each
    // record group with the comment above it, without their headers.
    for (std::string_view text : {std::string_view(general_info_file),
                                  std::string_view(find_package_file("latex")->text)}) {
        std::vector<std::string_view> lines = lines_of(text);
        // The header ends at the first line that is just "%"; a text without such a line adds
        // nothing.
        size_t i = 0;
        while (i < lines.size() && lines[i] != "%") ++i;
        std::string pending;
        bool after_record = false;
        for (++i; i < lines.size(); ++i) {
            std::string_view line = lines[i];
            Record r;
            if (!record_of(line, r)) {
                // The first line after a record that is not one itself starts a new group, so a
                // comment whose records were all duplicates is not carried over to the next group.
                // An empty line ends a group too, but is not written.
                if (after_record) pending.clear();
                after_record = false;
                if (!line.empty()) pending.append(line).append("\n");
                continue;
            }
            after_record = true;
            // The pending comment survives a skipped duplicate: if a group's first record is
            // already present and its second is new, the second is written with the comment above
            // it.
            if (have.count(r) != 0) continue;
            std::string part = pending;
            part.append(line).append("\n");
            // Ends only the current text; the kernel's file is still tried after the general one.
            if (!fits(1, part.size())) break;
            body += part;
            pending.clear();
            have.insert(r);
            ++out.records;
        }
    }
    out.text = header(out.taken) + body;
    return out;
}

}  // namespace zorvet
