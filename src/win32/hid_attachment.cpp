#include "win32/hid_attachment.h"

namespace kr29 {

Win32HidAttachment::Win32HidAttachment(ProgramState& S, UiThread& ui, TraceFile* trace)
    : tracing_(backend_, trace),
      controller_(S, tracing_, ui),
      // Listening before the first pass, so that no change after its listing is missed. The
      // system sends its notices synchronously: answer at once and run the pass from the loop.
      notices_([this] { controller_.Controller().PostDeviceChanged(); }) {
  controller_.Controller().Start();
}

std::unique_ptr<Win32HidAttachment> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                     TraceFile* trace) {
  return std::make_unique<Win32HidAttachment>(S, ui, trace);
}

}  // namespace kr29
