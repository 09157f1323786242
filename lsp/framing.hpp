// The protocol's framing: a header block ("Content-Length: N", blank line)
// in front of each JSON body, read from and written to byte streams.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zorvet {

// Reads up to size bytes into data; 0 at the end of input, <0 on a fault.
using ReadBytes = std::function<long(char* data, size_t size)>;

enum class FrameStatus {
    frame,  // body holds one message
    bad,    // a malformed frame was dropped; why says what; reading goes on
    end,    // end of input (a frame cut short included, with why set)
};

struct FrameReader {
    ReadBytes read;
    size_t max_body = size_t{256} << 20;  // longer bodies are skipped unread
    std::string buffer;                   // bytes read but not yet used
    size_t at = 0;                        // start of the unused bytes in buffer
    bool eof = false;
};

// The next frame; why also tells of dropped bytes in front of a good frame.
// Header lines may end in "\r\n" or "\n"; header names are
// compared without regard to case; other headers are ignored. After a bad
// header the reader looks for the next "Content-Length:" to find its way back.
FrameStatus read_frame(FrameReader& reader, std::string& body, std::string& why);

// The frame of one body, header included.
std::string make_frame(std::string_view body);

}  // namespace zorvet
