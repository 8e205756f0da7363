#include "device/hidapi/hidapi_discovery.h"

namespace kr29 {

HidapiDiscovery::HidapiDiscovery(ProgramState& S, UiThread& ui)
    : discovery_(S, backend_, ui),
      // Listening before the first pass, so that no change after its listing is missed.
      monitor_([this] { discovery_.Controller().DeviceChanged(); }) {
  discovery_.Controller().Start();
}

std::unique_ptr<HidapiDiscovery> AttachHidDevices(ProgramState& S, UiThread& ui) {
  return std::make_unique<HidapiDiscovery>(S, ui);
}

}  // namespace kr29
