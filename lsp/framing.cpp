/*
 * Splits a byte stream into message bodies and puts the header in front of outgoing ones. Input is
 * collected in the reader's buffer, where everything before the reader's position is used up;
 * header lines, bodies and skipped bytes all advance that position and ask for more input when the
 * buffer runs out. The state lives in the reader, so one reader must serve a stream from its first
 * byte to its last.
 */
#include "lsp/framing.hpp"

#include <algorithm>
#include <cstring>

namespace zorvet {

namespace {

constexpr size_t max_header_line = 8192;
constexpr std::string_view length_name = "content-length:";

// Appends one block of input. Used bytes are dropped at once when nothing else is left, otherwise
// only when more than 1 MiB of them has gathered, because erasing moves the rest of the buffer. A
// read fault counts as the end, and after either one read is not called again.
bool fill(FrameReader& r) {
    if (r.eof) return false;
    if (r.at > 0 && r.at == r.buffer.size()) {
        r.buffer.clear();
        r.at = 0;
    } else if (r.at > (size_t{1} << 20)) {
        r.buffer.erase(0, r.at);
        r.at = 0;
    }
    char block[65536];
    long n = r.read(block, sizeof block);
    if (n <= 0) {
        r.eof = true;
        return false;
    }
    r.buffer.append(block, static_cast<size_t>(n));
    return true;
}

// One header line without its line end; false at the end of input. A line
// longer than any real header is cut to its tail, which may still hold the
// start of a good header.
bool read_line(FrameReader& r, std::string& line) {
    line.clear();
    for (;;) {
        size_t nl = r.buffer.find('\n', r.at);
        size_t end = nl == std::string::npos ? r.buffer.size() : nl;
        line.append(r.buffer, r.at, end - r.at);
        // Cutting to half the limit leaves room to grow: a line of 10000 bytes keeps its last
        // 4096.
        if (line.size() > max_header_line) line.erase(0, line.size() - max_header_line / 2);
        r.at = nl == std::string::npos ? r.buffer.size() : nl + 1;
        if (nl != std::string::npos) break;
        // An unfinished last line is still returned as a line; the call after it reports the end.
        if (!fill(r)) return !line.empty();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Only ASCII letters change, so the length and all offsets stay the same as in the original
    // line.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of a "Content-Length:" header in the line; -1 when the line has
// none, -2 when its value is no number.
long long content_length(const std::string& line, bool& at_start) {
    std::string low = lower(line);
    // The name is looked for anywhere in the line: "xyzContent-Length: 12" gives 12 with at_start
    // false.
    size_t at = low.find(length_name);
    at_start = at == 0;
    if (at == std::string::npos) return -1;
    size_t i = at + length_name.size();
    while (i < low.size() && (low[i] == ' ' || low[i] == '\t')) ++i;
    size_t digits = i;
    long long n = 0;
    // Eighteen digits keep n below 10^18, within long long. A 19th digit is left over and makes
    // the result -2.
    while (i < low.size() && low[i] >= '0' && low[i] <= '9' && i - digits < 18)
        n = n * 10 + (low[i++] - '0');
    while (i < low.size() && (low[i] == ' ' || low[i] == '\t')) ++i;
    if (i == digits || i != low.size()) return -2;
    return n;
}

// Drops n bytes of input without keeping them.
bool skip(FrameReader& r, size_t n) {
    for (;;) {
        size_t have = std::min(n, r.buffer.size() - r.at);
        r.at += have;
        n -= have;
        if (n == 0) return true;
        if (!fill(r)) return false;
    }
}

}  // namespace

FrameStatus read_frame(FrameReader& r, std::string& body, std::string& why) {
    body.clear();
    why.clear();
    std::string line;
    // -1 means no length seen yet, -2 that the latest one was unreadable.
    long long length = -1;
    bool garbage = false, any = false;
    for (;;) {
        if (!read_line(r, line)) {
            if (any) why = "input ended inside a frame header";
            return FrameStatus::end;
        }
        if (line.empty()) {
            if (!any) continue;  // blank lines between frames
            break;
        }
        any = true;
        bool at_start = false;
        long long n = content_length(line, at_start);
        if (n == -1) {
            if (line.find(':') == std::string::npos) garbage = true;
            continue;
        }
        if (!at_start) garbage = true;
        if (n == -2) {
            why = "Content-Length is not a number: " + line.substr(0, 80);
            length = -2;
            continue;
        }
        // A good length after garbage starts the frame afresh.
        length = n;
        if (!at_start) why = "bytes that are not a frame header were dropped";
    }
    if (length == -2) return FrameStatus::bad;
    if (length < 0) {
        why = garbage ? "bytes that are not a frame header were dropped"
                      : "a frame without Content-Length was dropped";
        return FrameStatus::bad;
    }
    size_t size = static_cast<size_t>(length);
    // Tested before the body is collected, so a huge length cannot grow the buffer. If input ends
    // during the skip, why still tells of the long frame.
    if (size > r.max_body) {
        why = "a frame of " + std::to_string(length) + " bytes is too long and was skipped";
        if (!skip(r, size)) return FrameStatus::end;
        return FrameStatus::bad;
    }
    // fill may move the unused bytes and change r.at, so the difference is taken anew on each
    // pass.
    while (r.buffer.size() - r.at < size)
        if (!fill(r)) {
            why = "input ended inside a frame";
            return FrameStatus::end;
        }
    body.assign(r.buffer, r.at, size);
    r.at += size;
    return FrameStatus::frame;
}

std::string make_frame(std::string_view body) {
    // The length counts bytes, not characters: "{}" gives "Content-Length: 2", a blank line and
    // the two bytes.
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    frame += body;
    return frame;
}

}  // namespace zorvet
