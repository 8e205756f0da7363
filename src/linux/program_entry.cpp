/*
 * Copies the arguments into owned strings; ProgramMain's result becomes the exit status.
 */
#include "app/program_entry.h"

int main(int argc, char** argv) {
  return kr29::ProgramMain(std::vector<std::string>(argv, argv + argc));
}
