// The real tool: the window on the system's HID devices.
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "app/command_line.h"
#include "app/run_program.h"
#include "device/hidapi/hidapi_discovery.h"

namespace {

class HidDevicesLink : public kr29::DeviceLink {
 public:
  HidDevicesLink(kr29::ProgramState& S, kr29::UiThread& ui, const std::string& trace_file) {
    // Opened only once the guard let this copy run: a refused copy must not truncate the
    // trace of the one running.
    if (!trace_file.empty()) {
      trace_.open(trace_file, std::ios::out | std::ios::trunc);
      if (!trace_) {
        std::cerr << "kr29-flasher: cannot write the trace to " << trace_file << "\n";
      }
    }
    discovery_ = kr29::AttachHidDevices(S, ui, trace_.is_open() ? &trace_ : nullptr);
  }

 private:
  std::ofstream trace_;  // outlives the devices that write to it
  std::unique_ptr<kr29::HidapiDiscovery> discovery_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options =
      kr29::ParseProgramOptions(std::vector<std::string>(argv, argv + argc), error);
  if (const auto answered = kr29::AnswerBeforeWindow(
          options, error, {"kr29-flasher", kr29::kFlasherUsage, ""}, std::cout, std::cerr)) {
    return *answered;
  }
  // The toolkit gets no arguments.
  char* toolkit_argv[] = {argv[0], nullptr};
  return kr29::RunProgram(1, toolkit_argv, [&options](kr29::ProgramState& S, kr29::UiThread& ui) {
    return std::unique_ptr<kr29::DeviceLink>(
        std::make_unique<HidDevicesLink>(S, ui, options->TraceFile));
  });
}
