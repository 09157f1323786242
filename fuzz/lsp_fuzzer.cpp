// Fuzz target: the language server's frame reader and message dispatcher on
// one input taken as everything a client sends, with checks turned off and
// the quick fixes writing only into a private folder, which each input
// finds empty but for the folder of the seeds' document. The seeds name that
// folder with a placeholder of the same length, put right here. Every
// message the server sends must be one whole frame whose body is a JSON
// object.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "fuzz/harness.hpp"
#include "lsp/server.hpp"

namespace zorvet {
namespace {

void check_frame(const std::string& frame) {
    static constexpr char head[] = "Content-Length: ";
    size_t end = frame.find("\r\n\r\n");
    bool ok = frame.compare(0, sizeof head - 1, head) == 0 && end != std::string::npos &&
              std::to_string(frame.size() - end - 4) ==
                  frame.substr(sizeof head - 1, end - (sizeof head - 1));
    if (ok) {
        nlohmann::json body = nlohmann::json::parse(frame.substr(end + 4), nullptr, false);
        ok = body.is_object() && body.value("jsonrpc", "") == "2.0";
    }
    if (!ok) {
        std::fprintf(stderr, "the server sent a malformed frame:\n%s\n", frame.c_str());
        std::abort();
    }
}

constexpr char placeholder[] = "/tmp/zorvet-lsp-XXXXXX";
char private_folder[sizeof placeholder];

void remove_private_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(private_folder, ignored);
}

// The folder as the seeds expect it: empty but for the document's folder.
void empty_private_folder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(private_folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    std::filesystem::create_directory(std::string(private_folder) + "/a b", ignored);
}

}  // namespace
}  // namespace zorvet

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace zorvet;
    std::memcpy(private_folder, placeholder, sizeof placeholder);
    if (mkdtemp(private_folder) == nullptr) {
        std::perror("lsp fuzzer: mkdtemp");
        std::abort();
    }
    std::atexit(remove_private_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    std::string input(reinterpret_cast<const char*>(data), size);
    const size_t length = sizeof placeholder - 1;
    for (size_t p = input.find(placeholder); p != std::string::npos;
         p = input.find(placeholder, p + length))
        input.replace(p, length, private_folder);
    empty_private_folder();
    size = input.size();
    size_t at = 0;
    FrameReader reader;
    // Small pieces, so that frames and headers cross the reads.
    reader.read = [&](char* out, size_t room) -> long {
        size_t n = std::min({room, size - at, size_t{61}});
        if (n > 0) std::memcpy(out, input.data() + at, n);
        at += n;
        return static_cast<long>(n);
    };
    reader.max_body = size_t{1} << 20;
    SessionIo io;
    io.write = check_frame;
    io.run_checks = false;
    io.private_folder = private_folder;
    serve(reader, io);
    return 0;
}
