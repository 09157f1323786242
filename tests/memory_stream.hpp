// A stream that reads a string's bytes, for the unit tests: in memory where
// the C library can do that (fmemopen), else through a temporary file.
#pragma once

#include <cstdio>
#include <string>

namespace zorvet {

// The text must outlive the stream; null if none could be made.
inline std::FILE* memory_stream(std::string& text) {
#ifdef _WIN32
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
#else
    return fmemopen(text.data(), text.size(), "rb");
#endif
}

}  // namespace zorvet
