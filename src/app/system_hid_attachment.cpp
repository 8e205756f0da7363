#include "app/system_hid_attachment.h"

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "app/platform.h"
#include "device/trace_file.h"
#include "discovery/hid_attachment.h"

namespace kr29 {

namespace {

class SystemHidAttachment : public DeviceAttachment {
 public:
  SystemHidAttachment(std::string_view program, const std::string& trace_file, ProgramState& S,
                      UiThread& ui) {
    if (!trace_file.empty() && !trace_.Open(trace_file, *S.SystemClock)) {
      std::cerr << program << ": cannot write the trace to " << trace_file << "\n";
    }
    backend_ = SystemHidBackend();
    attachment_.emplace(*backend_, S, ui, trace_.IsOpen() ? &trace_ : nullptr);
  }

 private:
  TraceFile trace_;  // outlives the devices that write to it
  std::unique_ptr<HidBackend> backend_;
  std::optional<HidAttachment> attachment_;
};

}  // namespace

AttachDevices AttachSystemHid(std::string_view program, std::string trace_file) {
  return [program = std::string(program), trace_file = std::move(trace_file)](
             ProgramState& S, UiThread& ui, TMForm&) {
    return std::unique_ptr<DeviceAttachment>(
        std::make_unique<SystemHidAttachment>(program, trace_file, S, ui));
  };
}

}  // namespace kr29
