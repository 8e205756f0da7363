// The tool's window on a simulated instrument: needs no hardware and no permissions.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/platform.h"
#include "app/program_entry.h"
#include "app/run_program.h"
#include "app/trace_check.h"
#include "app/update_journal_file.h"
#include "sim/demo/demo_attach.h"
#include "sim/demo/demo_options.h"

// Runs the demo from its arguments to an exit code. Arguments answered without a window, then a
// refused trace file, each end it early with their own code. Only after both checks is the
// simulated instrument attached, with the journal around it, and the window run.
int kr29::ProgramMain(const std::vector<std::string>& args) {
  std::string error;
  const auto options = kr29::ParseDemoOptions(args, error);
  if (const auto answered = kr29::AnswerBeforeWindow(
          options, error,
          {"kr29-flasher-demo", kr29::kDemoUsage,
           "Without a desktop, run it under a virtual display (a screen wide enough for both\n"
           "of its windows):\n"
           "  xvfb-run -a -s '-screen 0 1280x1024x24' kr29-flasher-demo\n",
           kr29::DemoJournalName})) {
    return *answered;
  }
  if (const auto refused =
          kr29::RefuseUnwritableTrace(options->TraceFile, "kr29-flasher-demo", std::cerr)) {
    return *refused;
  }
  // The toolkit gets no arguments.
  std::string program = args.empty() ? std::string() : args[0];
  // Points into program, which therefore has to live through the run; the null closes the list as
  // in any argv.
  char* toolkit_argv[] = {program.data(), nullptr};
  std::optional<int> exit_code;
  const int code = kr29::RunProgram(
      1, toolkit_argv,
      kr29::WithJournal(kr29::DemoJournalName, kr29::AttachDemo(*options, exit_code)));
  // A code set in exit_code wins over the one the run returned.
  return exit_code.value_or(code);
}
