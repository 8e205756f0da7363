// The tool's window on a simulated instrument: needs no hardware and no permissions.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "sim/demo/demo_attach.h"
#include "sim/demo/demo_options.h"

int main(int argc, char** argv) {
  std::vector<std::string> rest;
  std::string error;
  const auto options =
      kr29::ParseDemoOptions(std::vector<std::string>(argv, argv + argc), rest, error);
  if (!options) {
    std::cerr << (error.empty() ? "" : "kr29-flasher-demo: " + error + "\n") << kr29::kDemoUsage;
    return error.empty() ? 0 : 2;
  }
  // The toolkit gets every argument the demo did not take.
  std::vector<char*> toolkit_argv;
  for (std::string& arg : rest) {
    toolkit_argv.push_back(arg.data());
  }
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(rest.size());

  std::optional<int> exit_code;
  const int code =
      kr29::RunProgram(toolkit_argc, toolkit_argv.data(), kr29::DemoAttach(*options, exit_code));
  return exit_code.value_or(code);
}
