// The real tool: the window on the system's HID devices.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/platform.h"
#include "app/program_entry.h"
#include "app/system_hid_attachment.h"
#include "app/trace_check.h"
#include "app/update_journal_file.h"

int kr29::ProgramMain(const std::vector<std::string>& args) {
  std::string error;
  const auto options = kr29::ParseProgramOptions(args, error);
  if (const auto answered =
          kr29::AnswerBeforeWindow(options, error, {"kr29-flasher", kr29::kFlasherUsage, ""})) {
    return *answered;
  }
  if (const auto refused =
          kr29::RefuseUnwritableTrace(options->TraceFile, "kr29-flasher", std::cerr)) {
    return *refused;
  }
  // The toolkit gets no arguments.
  std::string program = args.empty() ? std::string() : args[0];
  char* toolkit_argv[] = {program.data(), nullptr};
  return kr29::RunProgram(
      1, toolkit_argv,
      kr29::WithJournal(kr29::FlasherJournalName,
                        kr29::AttachSystemHid("kr29-flasher", options->TraceFile)));
}
