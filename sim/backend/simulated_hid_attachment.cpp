#include "sim/backend/simulated_discovery.h"

namespace kr29 {

SimulatedDiscovery::SimulatedDiscovery(ProgramState& S, UiThread& ui)
    : discovery_(S, backend_, ui) {
  backend_.SetDeviceChangeListener([this] { Controller().PostDeviceChanged(); });
  Controller().Start();
}

SimulatedDiscovery::~SimulatedDiscovery() {
  backend_.SetDeviceChangeListener(nullptr);
}

}  // namespace kr29
