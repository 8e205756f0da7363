#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "app/command_line_words.h"
#include "win32/wide_text.h"

namespace kr29 {

std::vector<std::string> CommandLineWords() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; words != nullptr && i < count; ++i) {
    args.push_back(ToUtf8(words[i]));
  }
  LocalFree(words);
  return args;
}

}  // namespace kr29
