// The tool's window on a simulated instrument, on Windows: needs no hardware.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "sim/demo/demo_attach.h"
#include "sim/demo/demo_options.h"

namespace {

// Rebuilds the argument list in UTF-8 from the process's wide command line, program name first,
// because ParseDemoOptions starts reading at args[1]. If the split fails, the list is empty and
// the demo's defaults stand.
std::vector<std::string> CommandLineArguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    // A length of -1 makes the size include the terminating zero: "--help" gives 7. A failed
    // conversion gives 0, and the one-byte string then still leaves pop_back something to remove.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
    arg.pop_back();  // the terminating zero
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  std::vector<std::string> rest;
  std::string error;
  const auto options = kr29::ParseDemoOptions(CommandLineArguments(), rest, error);
  if (!options) {
    std::cerr << (error.empty() ? "" : "kr29-flasher-demo: " + error + "\n") << kr29::kDemoUsage;
    return error.empty() ? 0 : 2;
  }
  std::optional<int> exit_code;
  const int code = kr29::RunProgram(0, nullptr, kr29::DemoAttach(*options, exit_code));
  // A code the demo stored during the run wins over RunProgram's own.
  return exit_code.value_or(code);
}
