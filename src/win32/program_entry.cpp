#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "app/program_entry.h"
#include "win32/wide_text.h"

namespace {

// The process's command line as UTF-8 words, the program first, split as the system splits
// it: a program entered at wWinMain gets no argv.
std::vector<std::string> CommandLineWords() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; words != nullptr && i < count; ++i) {
    args.push_back(kr29::ToUtf8(words[i]));
  }
  LocalFree(words);
  return args;
}

}  // namespace

// A Windows GUI program.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return kr29::ProgramMain(CommandLineWords());
}
