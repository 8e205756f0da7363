// The real tool: the window on the system's HID devices.
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/program_entry.h"
#include "app/run_program.h"
#include "app/trace_check.h"
#include "app/update_journal_file.h"
#include "device/trace_file.h"
#ifdef _WIN32
#include "win32/hid_attachment.h"
#else
#include "linux/hidapi_attachment.h"
#endif

namespace {

class HidDeviceAttachment : public kr29::DeviceAttachment {
 public:
  HidDeviceAttachment(kr29::ProgramState& S, kr29::UiThread& ui, const std::string& trace_file) {
    // Opened only once the guard let this copy run: a refused copy must not truncate the
    // trace of the one running.
    if (!trace_file.empty() && !trace_.Open(trace_file, *S.SystemClock)) {
      std::cerr << "kr29-flasher: cannot write the trace to " << trace_file << "\n";
    }
    attachment_ = kr29::AttachHidDevices(S, ui, trace_.IsOpen() ? &trace_ : nullptr);
  }

 private:
  kr29::TraceFile trace_;  // outlives the devices that write to it
  // This system's discovery: hidapi and udev, or SetupAPI and HID.dll.
  decltype(kr29::AttachHidDevices(std::declval<kr29::ProgramState&>(),
                                  std::declval<kr29::UiThread&>())) attachment_;
};

}  // namespace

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
                        [&options](kr29::ProgramState& S, kr29::UiThread& ui, kr29::TMForm&) {
                          return std::unique_ptr<kr29::DeviceAttachment>(
                              std::make_unique<HidDeviceAttachment>(S, ui, options->TraceFile));
                        }));
}
