#pragma once

#include <string>
#include <vector>

namespace kr29 {

// Windows: the process's command line as UTF-8 words, the program first, split as the
// system splits it. A program entered at wWinMain gets no argv.
std::vector<std::string> CommandLineWords();

}  // namespace kr29
