/*
 * Runs the program with no attach function, so the window has no devices.
 */
#include "app/run_program.h"

int main(int argc, char** argv) {
  return kr29::RunProgram(argc, argv, nullptr);
}
