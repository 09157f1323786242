/*
 * Passes the command line to zorvet::run, whose result becomes the exit status.
 */
#include "src/zorvet.hpp"

int main(int argc, char** argv) { return zorvet::run(argc, argv); }
