// Fuzz target: the language server's frame reader and message dispatcher on
// one input taken as everything a client sends, with checks and file writes
// turned off. Every message the server sends must be one whole frame whose
// body is a JSON object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace
}  // namespace zorvet

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvet;
    size_t at = 0;
    FrameReader reader;
    // Small pieces, so that frames and headers cross the reads.
    reader.read = [&](char* out, size_t room) -> long {
        size_t n = std::min({room, size - at, size_t{61}});
        if (n > 0) std::memcpy(out, data + at, n);
        at += n;
        return static_cast<long>(n);
    };
    reader.max_body = size_t{1} << 20;
    SessionIo io;
    io.write = check_frame;
    io.run_checks = false;
    io.write_files = false;
    serve(reader, io);
    return 0;
}
