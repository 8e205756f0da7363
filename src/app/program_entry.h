#pragma once

#include <string>
#include <vector>

namespace kr29 {

// A program's whole run from its command-line words, its own name first; each program
// defines it. Entered from main, or from wWinMain on Windows: each platform's program_entry.cpp.
int ProgramMain(const std::vector<std::string>& args);

}  // namespace kr29
