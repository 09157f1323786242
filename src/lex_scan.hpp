// The block scans, chosen here: SSE2 where the processor has it (and
// ZORVET_VECTOR is on), else the portable loops, which give the same results.
// Each gives:
//   Plain_Scan, plain_scan_at(p): where a run stands in its bytes;
//   next_stop(scan): the next byte not passed that is no plain ASCII token
//     byte (the NUL behind the data is one);
//   pass_stop(scan): passes the stop byte that next_stop gave;
//   pass_to(scan, q): passes every byte before q (behind that stop byte);
//   skip_plain_bytes(p): the first byte from p on that is no plain ASCII token byte;
//   skip_word_bytes(p): the first byte from p on that continues no control word.
// The buffer holds read_slack readable bytes behind its NUL for them.
#pragma once

#if ZORVET_VECTOR && defined(__SSE2__)
#include "src/lex_scan_sse2.hpp"
#else
#include "src/lex_scan_portable.hpp"
#endif
