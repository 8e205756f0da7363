#include "sim/backend/simulated_hid_attachment.h"

namespace kr29 {

SimulatedHidAttachment::SimulatedHidAttachment(ProgramState& S, UiThread& ui)
    : controller_(S, backend_, ui) {
  backend_.SetDeviceChangeListener([this] { Controller().PostDeviceChanged(); });
  Controller().Start();
}

SimulatedHidAttachment::~SimulatedHidAttachment() {
  backend_.SetDeviceChangeListener(nullptr);
}

}  // namespace kr29
