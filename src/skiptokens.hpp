// Parameters of known commands and skipped environments: reads, checks or
// passes over the tokens that follow a command, bypassing dispatch.
#pragma once

namespace zorvet {

// What the tokens of a skipped braced group add to a plain run.
struct Group_Tokens {
    long long tokens = 0;
    long long newlines = 0;
    long long comments = 0;
    long long chars = 0;  // characters of two or more bytes
};

// A skipped parameter read at once, for a plain run: the braced group at p
// (its "{") cut into tokens as the scanner cuts them, up to the "}" that
// closes it (only braces nest): the byte behind that, with its tokens
// counted in `g`, when it lies whole in the buffer (up to `end`) and each
// of its tokens is one that the parameter passes over without a word (no
// bad character, no overly long token, no environment token, which may
// end the document, and no "\verb"); else null. Characters of two bytes or
// more only where `take_chars`.
const unsigned char* skipped_group_end(const unsigned char* p, const unsigned char* end,
                                       bool take_chars, Group_Tokens& g);

// Handles the parameters of the command in `token`, one with a parameter
// record (has_parameter_record).
void process_special_parameters();

// Skips the body of the skipenv environment whose begin token is in `token`.
void skip_environment();

}  // namespace zorvet
