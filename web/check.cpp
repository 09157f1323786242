// The checker page's entry point. Each check runs in a fresh module instance,
// so the run-wide state (error count, bad-token count, option flags) starts
// as in a new process.
#include "web/check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "src/zorvet.hpp"

namespace {

constexpr char work_dir[] = "/check";
constexpr int max_args = 32;

bool write_file(const char* path, const unsigned char* data, std::size_t len) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, len, f) == len;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int zorvet_check(const char* options, const char* name, const unsigned char* doc,
                            std::size_t doc_len, const char* info, std::size_t info_len) {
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

    const int status = zorvet::run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
