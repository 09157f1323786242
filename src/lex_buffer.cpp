// The scanner's input buffer: reading (a terminal a line at a time), room
// for tokens that outgrow it, and the temporary file that keeps a "%" line
// from a stream that cannot be read again. Owns the buffer and that file.
#include "src/lex_buffer.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "src/lex.hpp"
#include "src/platform.hpp"
#include "src/zorvet.hpp"

namespace zorvet::lex {

unsigned char* buf = nullptr;
std::size_t cap = 0;
std::size_t lo = 0, pos = 0, hi = 0;
bool stream_ended = false;       // the stream gave no more bytes
int interactive = -1;            // yyin is a terminal; -1 until asked
bool no_line_feed_left = false;  // a "%" line met the end of the input: none follows
char text_buf[lex_kept_bytes + 1];

namespace {

// A "%" line from a stream that cannot be read again is kept in a temporary
// file (in the folder for temporary files, removed at once) rather than in
// memory; should the input end before its line feed, the scanner reads its
// bytes from there and then the stream goes on as yyin. The file is closed as soon as the line is
// consumed.
int spill_fd = -1;                  // the file being written, -1 when none
std::size_t spill_len = 0;          // bytes written to it
std::FILE* spilled_from = nullptr;  // the stream to return to after reading the spill

[[noreturn]] void fatal(const char* what, int err) {
    flush_stdout_for_stderr();
    if (err != 0) {
        std::fprintf(stderr, "%s: %s `", progname, what);
        put_outside_text(stderr, file_name != nullptr ? file_name : "");
        std::fprintf(stderr, "': %s\n", std::strerror(err));
    } else
        std::fprintf(stderr, "%s: %s\n", progname, what);
    std::exit(2);
}

void close_spill() {
    if (spill_fd >= 0) close_file(spill_fd);
    spill_fd = -1;
    spill_len = 0;
}

// A temporary file, already removed; -1 if none can be made.
int open_spill() {
    return open_temporary_file();
}

// Appends to the spill; false when not every byte could be written (a full
// disk), and spill_len then counts only the bytes of earlier calls.
bool write_spill(const unsigned char* p, std::size_t n) {
    if (!write_all(spill_fd, p, n)) return false;
    spill_len += n;
    return true;
}

// The spill could not be written: its bytes come back into the buffer before
// buf[lo, hi), and the line is held in memory from now on.
void take_spill_back(std::size_t& base) {
    compact();
    while (cap < spill_len + hi + read_block) grow_buffer();
    std::memmove(buf + spill_len, buf, hi);
    if (!read_all_at(spill_fd, buf, spill_len, 0))
        fatal("cannot read a temporary file", errno != 0 ? errno : EIO);
    hi += spill_len;
    pos += spill_len;
    base -= spill_len;
    end_data();
    close_spill();
}

// The spill, written whole, becomes the input; false if it cannot be read.
bool read_from_spill() {
    std::FILE* in = reopen_from_start(spill_fd);
    if (in == nullptr) return false;
    spill_fd = -1;  // closed with `in`
    spill_len = 0;
    spilled_from = yyin;
    yyin = in;
    lo = pos = hi = 0;
    end_data();
    stream_ended = false;
    interactive = 0;
    return true;
}

}  // namespace

void end_data() {
    std::memset(buf + hi, 0, 1 + read_slack);
}

void compact() {
    if (lo == 0) return;
    std::memmove(buf, buf + lo, hi - lo);
    hi -= lo;
    end_data();
    pos -= lo;
    lo = 0;
}

void grow_buffer() {
    std::size_t new_cap = cap == 0 ? initial_capacity : cap * 2;
    // Room for the stop byte and the bytes a vector step reads beyond it.
    void* p = std::realloc(buf, new_cap + 1 + read_slack);
    if (p == nullptr) fatal("out of memory", 0);
    buf = static_cast<unsigned char*>(p);
    if (cap == 0) end_data();
    cap = new_cap;
}

void forget_input() {
    if (spilled_from != nullptr) {
        std::fclose(yyin);  // the spill, read to its end
        yyin = spilled_from;
        spilled_from = nullptr;
    }
    close_spill();
    lo = pos = hi = 0;
    if (buf != nullptr) end_data();
    stream_ended = false;
    interactive = -1;
    no_line_feed_left = false;
}

bool read_more() {
    if (stream_ended || yyin == nullptr) return false;
    std::size_t room = cap - hi;
    if (room > read_block) room = read_block;
    if (interactive < 0) interactive = is_terminal(yyin) ? 1 : 0;
    std::size_t n = 0;
    if (interactive) {
        int c;
        while (n < room && (c = std::getc(yyin)) != EOF) {
            buf[hi + n++] = static_cast<unsigned char>(c);
            if (c == '\n') break;
        }
    } else {
        n = std::fread(buf + hi, 1, room, yyin);
    }
    if (n == 0) {
        if (std::ferror(yyin)) fatal("cannot read", errno != 0 ? errno : EIO);
        stream_ended = true;
        return false;
    }
    hi += n;
    end_data();
    return true;
}

bool refill_between_tokens() {
    lo = pos;
    if (cap - hi < read_block) compact();
    if (cap == 0) grow_buffer();
    return read_more();
}

// The token fills the buffer: keep its first bytes, drop what no rescan can
// need, and note how the rest can be had again (the stream's offset, a
// temporary file, or the buffer grown).
void make_room_in_token(Held_Token& m) {
    if (!m.long_token) {
        std::memcpy(text_buf, buf + lo, lex_kept_bytes);
        m.long_token = true;
    }
    if (m.acc_len > m.base) {
        lo += m.acc_len - m.base;
        m.base = m.acc_len;
        compact();
    }
    if (hi == cap && m.reread_at < 0) {
        const off_t at = interactive || spill_fd >= 0 || m.in_memory ? -1 : ftello(yyin);
        if (at >= 0) {
            m.reread_at = static_cast<long long>(at) - static_cast<long long>(hi - lo);
        } else if (!m.in_memory) {
            if (spill_fd < 0) spill_fd = open_spill();
            if (spill_fd < 0) {
                m.in_memory = true;
            } else if (!write_spill(buf + lo, hi - lo)) {
                take_spill_back(m.base);
                m.in_memory = true;
            }
        }
        if (m.in_memory && hi == cap) grow_buffer();  // the line is held in memory
    }
    if (hi == cap) {
        m.base += hi - lo;
        lo = pos = hi = 0;
        end_data();
    }
}

// Backs up to the end of the longest match. The bytes behind a "%" that
// begins no comment, once dropped, are read again: from the spill, with what
// is still in the buffer behind them (or, if that fails, brought back into
// memory), or from the stream's offset.
void back_up(Held_Token& m) {
    bool from_spill = false;
    if (m.acc_len < m.base && spill_fd >= 0) {
        const std::size_t held = hi - lo;
        if (write_spill(buf + lo, held)) {
            from_spill = read_from_spill();
            if (!from_spill) spill_len -= held;  // those bytes are still in the buffer
        }
        if (!from_spill) take_spill_back(m.base);
    }
    if (m.acc_len >= m.base) {
        pos = lo + (m.acc_len - m.base);
        close_spill();
    } else if (from_spill) {
        // the scan goes on in the spill
    } else {
        // Only a "%" line that met the end of the input gets here.
        if (fseeko(yyin, static_cast<off_t>(m.reread_at), SEEK_SET) != 0)
            fatal("cannot read", errno != 0 ? errno : EIO);
        std::clearerr(yyin);
        lo = pos = hi = 0;
        end_data();
        stream_ended = false;
    }
}

}  // namespace zorvet::lex
