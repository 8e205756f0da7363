#include "linux/hidapi_discovery.h"

namespace kr29 {

HidapiDiscovery::HidapiDiscovery(ProgramState& S, UiThread& ui, std::ostream* trace)
    : tracing_(trace ? std::make_unique<TracingHidBackend>(backend_, *S.SystemClock, *trace)
                     : nullptr),
      discovery_(S, tracing_ ? static_cast<HidBackend&>(*tracing_) : backend_, ui),
      // Listening before the first pass, so that no change after its listing is missed.
      monitor_([this] { discovery_.Controller().DeviceChanged(); }) {
  discovery_.Controller().Start();
}

std::unique_ptr<HidapiDiscovery> AttachHidDevices(ProgramState& S, UiThread& ui,
                                                  std::ostream* trace) {
  return std::make_unique<HidapiDiscovery>(S, ui, trace);
}

}  // namespace kr29
