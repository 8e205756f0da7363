#include "win32/hid_discovery.h"

namespace kr29 {

Win32Discovery::Win32Discovery(ProgramState& S, UiThread& ui, std::ostream* trace)
    : tracing_(trace ? std::make_unique<TracingHidBackend>(backend_, *S.SystemClock, *trace)
                     : nullptr),
      discovery_(S, tracing_ ? static_cast<HidBackend&>(*tracing_) : backend_, ui),
      // Listening before the first pass, so that no change after its listing is missed. The
      // system sends its notices synchronously: answer at once and run the pass from the loop.
      notices_([this] { discovery_.Controller().PostDeviceChanged(); }) {
  discovery_.Controller().Start();
}

std::unique_ptr<Win32Discovery> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                 std::ostream* trace) {
  return std::make_unique<Win32Discovery>(S, ui, trace);
}

}  // namespace kr29
