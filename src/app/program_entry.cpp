#include "app/program_entry.h"

#ifdef _WIN32
#include <windows.h>

#include "app/command_line_words.h"

// A Windows GUI program: entered at wWinMain, which hands on no argv.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return kr29::ProgramMain(kr29::CommandLineWords());
}
#else
int main(int argc, char** argv) {
  return kr29::ProgramMain(std::vector<std::string>(argv, argv + argc));
}
#endif
