// The scanner's input buffer: the bytes read from yyin and not consumed yet,
// refills, and room for a token that outgrows the buffer.
#pragma once

#include <cstddef>

#include "src/lex.hpp"

namespace zorvet::lex {

inline constexpr std::size_t initial_capacity = 1 << 16;
inline constexpr std::size_t read_block = 8192;
// The buffer holds this many readable bytes beyond its NUL: for the vector
// steps (blocks of 32 bytes), and so that a short token is copied 16 bytes
// at once.
inline constexpr std::size_t read_slack = 32;

// The input buffer holds buf[lo, hi): lo is the start of the token being
// matched (or the next unread byte between tokens), pos the scan position.
// A token that outgrows the buffer is not held whole: its first bytes stay
// in text_buf and the bytes of it that no rescan can need are dropped; `base`
// counts them. Only a "%" line without line feed yet can need its bytes
// again: from a seekable stream they are read again, otherwise they go to a
// temporary file, or stay in memory when that cannot be written.
extern unsigned char* buf;  // cap bytes and a NUL behind buf[hi], which ends every plain run
extern std::size_t cap;
extern std::size_t lo, pos, hi;
extern bool stream_ended;                  // the stream gave no more bytes
extern int interactive;                    // yyin is a terminal; -1 until asked
extern bool no_line_feed_left;             // a "%" line met the end of the input: none follows
extern char text_buf[lex_kept_bytes + 1];  // the text of the token delivered last

// The NUL behind buf[hi], which ends every plain run, and the bytes a
// vector step may read beyond it: written, so that no byte read is unset.
void end_data();

// Moves the live bytes buf[lo, hi) to the front.
void compact();

// Doubles the buffer (the first call makes it).
void grow_buffer();

// Forgets everything buffered (and a temporary file), as for a new stream.
void forget_input();

// Reads more bytes behind hi; false at the end of the stream. A terminal is
// read one line at a time so that tokens come as soon as a line is typed.
bool read_more();

// Between tokens: makes room and reads; false at the end of the stream.
bool refill_between_tokens();

// How much of a token being matched lies before lo, already dropped, and
// how the bytes behind its longest match can be had again.
struct Held_Token {
    std::size_t base = 0;
    std::size_t acc_len = 0;   // length of the longest match so far
    bool long_token = false;   // text_buf holds the token's first bytes already
    bool in_memory = false;    // no temporary file could be written: the buffer grows
    long long reread_at = -1;  // stream offset of the byte behind acc_len, once dropped
};

// The token fills the buffer: keeps its first bytes, drops what no rescan
// can need, and notes how the rest can be had again.
void make_room_in_token(Held_Token& m);

// Backs up to the end of the longest match, reading again what was dropped.
void back_up(Held_Token& m);

}  // namespace zorvet::lex
