#include "linux/hidapi_attachment.h"

namespace kr29 {

HidapiAttachment::HidapiAttachment(ProgramState& S, UiThread& ui, TraceFile* trace)
    : tracing_(backend_, trace),
      controller_(S, tracing_, ui),
      // Listening before the first pass, so that no change after its listing is missed. The
      // pass runs from the loop, once for all the events read together.
      monitor_([this] { controller_.Controller().PostDeviceChanged(); }) {
  controller_.Controller().Start();
}

std::unique_ptr<HidapiAttachment> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                   TraceFile* trace) {
  return std::make_unique<HidapiAttachment>(S, ui, trace);
}

}  // namespace kr29
