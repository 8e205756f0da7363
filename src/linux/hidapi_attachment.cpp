#include "linux/hidapi_attachment.h"

namespace kr29 {

HidapiAttachment::HidapiAttachment(ProgramState& S, UiThread& ui, std::ostream* trace)
    : tracing_(trace ? std::make_unique<TracingHidBackend>(backend_, *S.SystemClock, *trace)
                     : nullptr),
      controller_(S, tracing_ ? static_cast<HidBackend&>(*tracing_) : backend_, ui),
      // Listening before the first pass, so that no change after its listing is missed. The
      // pass runs from the loop, once for all the events read together.
      monitor_([this] { controller_.Controller().PostDeviceChanged(); }) {
  controller_.Controller().Start();
}

std::unique_ptr<HidapiAttachment> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                   std::ostream* trace) {
  return std::make_unique<HidapiAttachment>(S, ui, trace);
}

}  // namespace kr29
