// zorvet-infofile: writes to standard output an info file for the documents
// named, made of the info files for the packages and classes they load.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "infofile/packages.hpp"

namespace {

constexpr const char* usage =
    "Usage: zorvet-infofile [file ...]\n"
    "       zorvet-infofile --list\n"
    "Writes to standard output an info file for zorvet made for the packages\n"
    "and classes that the files load (standard input when no file is named),\n"
    "to be saved as .zorvet. --list names the packages that have records.\n";

// Packages are loaded at the start of a document: what lies beyond this is
// not read, so that a device or an endless stream cannot fill the memory.
constexpr size_t max_read = 64u << 20;

// A file, or standard input for "-", up to max_read bytes; false when it
// cannot be read.
bool read_all(const char* path, std::string& text) {
    bool is_stdin = std::strcmp(path, "-") == 0;
    std::FILE* f = is_stdin ? stdin : std::fopen(path, "rb");
    if (f == nullptr) return false;
    char buffer[65536];
    size_t n;
    while (text.size() < max_read && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    bool ok = std::ferror(f) == 0;
    if (!is_stdin) std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files(argv + 1, argv + argc);
    if (!files.empty() && std::strcmp(files[0], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!files.empty() && std::strcmp(files[0], "--version") == 0) {
        std::printf("zorvet-infofile %s\n", ZORVET_VERSION);
        return 0;
    }
    if (!files.empty() && std::strcmp(files[0], "--list") == 0) {
        for (size_t i = 0; i < zorvet::package_file_count; ++i)
            std::printf("%s\n", zorvet::package_file_table[i].name);
        return 0;
    }
    if (!files.empty() && files[0][0] == '-' && files[0][1] == '-' && files[0][2] != '\0') {
        std::fprintf(stderr, "zorvet-infofile: unknown option %s\n%s", files[0], usage);
        return 1;
    }
    if (files.empty()) files.push_back("-");
    std::vector<std::string> packages;
    int status = 0;
    for (const char* path : files) {
        std::string text;
        if (!read_all(path, text)) {
            std::fprintf(stderr, "zorvet-infofile: cannot read %s: %s\n", path,
                         std::strerror(errno));
            status = 1;
            continue;
        }
        for (std::string& p : zorvet::loaded_packages(text)) packages.push_back(std::move(p));
    }
    zorvet::AssembledInfo info = zorvet::assemble_info_file(packages);
    std::fwrite(info.text.data(), 1, info.text.size(), stdout);
    for (const std::string& p : info.left_out)
        std::fprintf(stderr,
                     "zorvet-infofile: the records for %s are left out: they do not fit "
                     "within %d records and %d characters\n",
                     p.c_str(), zorvet::assembled_max_records,
                     static_cast<int>(zorvet::assembled_max_chars));
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zorvet-infofile: cannot write standard output\n");
        return 1;
    }
    return status;
}
