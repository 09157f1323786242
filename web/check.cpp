// The checker page's entry point. Each check runs in a fresh module instance,
// so the run-wide state (error count, bad-token count, option flags) starts
// as in a new process.
#include "web/check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "companion/ranges.hpp"
#include "src/warning.hpp"
#include "src/zorvet.hpp"

namespace {

constexpr char work_dir[] = "/check";
constexpr int max_args = 32;

// The first findings of the check, as the observer sees them while they
// are printed, and their places once it has run: a document may have
// millions of findings, of which the page lists a few thousand.
std::size_t places_wanted = 0;
std::vector<long long> finding_lines;
std::vector<zorvet::Finding_Token> finding_tokens;
std::vector<double> places;

void keep(const zorvet::Finding_Report& f) {
    if (finding_tokens.size() == places_wanted) return;
    finding_lines.push_back(f.line);
    finding_tokens.push_back(zorvet::finding_token(f));
}

void find_places(const char* name, const unsigned char* doc, std::size_t doc_len) {
    std::vector<zorvet::Finding_Range> ranges;
    if (std::FILE* f = std::fopen(name, "rb")) {
        ranges = zorvet::find_ranges(
            f, std::string_view(reinterpret_cast<const char*>(doc), doc_len), finding_tokens);
        std::fclose(f);
    }
    places.reserve(finding_tokens.size() * place_fields);
    for (std::size_t i = 0; i < finding_tokens.size(); ++i) {
        const zorvet::Finding_Range r = i < ranges.size() ? ranges[i] : zorvet::Finding_Range{};
        const long long fields[place_fields] = {finding_lines[i], r.placed ? 1 : 0, r.start,
                                                r.end - r.start,  r.column,         r.end_column,
                                                r.column16,       r.end_column16};
        for (long long n : fields) places.push_back(static_cast<double>(n));
    }
}

bool write_file(const char* path, const unsigned char* data, std::size_t len) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, len, f) == len;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int zorvet_check(const char* options, const char* name, const unsigned char* doc,
                            std::size_t doc_len, const char* info, std::size_t info_len,
                            std::size_t max_places) {
    places.clear();
    finding_lines.clear();
    finding_tokens.clear();
    // The name must stay one file argument in the working folder.
    if (name[0] == '\0' || name[0] == '-' || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        std::strcmp(name, ".zorvet") == 0) {
        std::fprintf(stderr, "zorvet: unusable document name\n");
        return 2;
    }
    mkdir(work_dir, 0755);
    const bool in_work_dir = chdir(work_dir) == 0;
    if (in_work_dir) unlink(".zorvet");
    if (!in_work_dir || !write_file(name, doc, doc_len) ||
        (info != nullptr &&
         !write_file(".zorvet", reinterpret_cast<const unsigned char*>(info), info_len))) {
        std::fprintf(stderr, "zorvet: the document does not fit in the module's memory\n");
        return 2;
    }

    // The option arguments, cut in place in a copy of `options`.
    static char option_text[1024];
    std::snprintf(option_text, sizeof option_text, "%s", options);
    static char program[] = "zorvet";
    char* argv[max_args + 1];
    int argc = 0;
    argv[argc++] = program;
    for (char* p = std::strtok(option_text, " "); p != nullptr && argc < max_args - 1;
         p = std::strtok(nullptr, " "))
        argv[argc++] = p;
    argv[argc++] = const_cast<char*>(name);
    argv[argc] = nullptr;

    places_wanted = max_places;
    zorvet::set_finding_observer(keep, true);
    const int status = zorvet::run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    find_places(name, doc, doc_len);
    return status;
}

extern "C" const double* zorvet_places() {
    return places.data();
}

extern "C" std::size_t zorvet_place_count() {
    return places.size() / place_fields;
}
