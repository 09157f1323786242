// Parameters of known commands and skipped environments: reads, checks or
// passes over the tokens that follow a command, bypassing dispatch.
#pragma once

namespace zorvet {

// Handles the parameters of the command in `token`, one with a parameter
// record (has_parameter_record).
void process_special_parameters();

// Skips the body of the skipenv environment whose begin token is in `token`.
void skip_environment();

}  // namespace zorvet
