#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "app/program_entry.h"

namespace {

// The process's command line as UTF-8 words, the program first, split as the system splits
// it: a program entered at wWinMain gets no argv.
std::vector<std::string> CommandLineWords() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; words != nullptr && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, words[i], -1, word.data(), size, nullptr, nullptr);
    word.pop_back();  // the terminating zero
    args.push_back(word);
  }
  LocalFree(words);
  return args;
}

}  // namespace

// A Windows GUI program.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return kr29::ProgramMain(CommandLineWords());
}
