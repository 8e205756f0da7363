#include "discovery/program_discovery.h"

#include "discovery/discovery_handlers.h"

namespace kr29 {

ProgramDiscovery::ProgramDiscovery(ProgramState& S, HidBackend& backend, UiThread& ui)
    : S_(S), controller_(backend, ui) {
  BindDiscoveryHandlers(controller_, S_);
}

ProgramDiscovery::~ProgramDiscovery() {
  S_.CurrentDevice = nullptr;
  S_.HID = nullptr;
}

}  // namespace kr29
