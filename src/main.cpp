#include "src/zorvet.hpp"

#ifdef _WIN32
#include <cstdio>
#include <cstdlib>

#include "src/platform.hpp"

// The arguments as UTF-16, whatever the console's code page, passed on as
// UTF-8: any file name opens and prints as it is.
int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
    char** args = zorvet::arguments_from_utf16(argc, argv);
    if (args == nullptr) {
        std::fputs("zorvet: command line too long\n", stderr);
        return 1;
    }
    return zorvet::run(argc, args);
}
#else
int main(int argc, char** argv) {
    return zorvet::run(argc, argv);
}
#endif
