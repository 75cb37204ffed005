// The zoruze executable: the command line is its only input.
#include "cli.h"

int main(int argc, char** argv) { return zoruze::cli::main_entry(argc, argv); }
