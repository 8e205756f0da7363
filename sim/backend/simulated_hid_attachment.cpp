/*
 * Chains the simulated backend through the tracing layer to the controller; the listener is set
 * before the start and cleared before members die.
 */
#include "sim/backend/simulated_hid_attachment.h"

namespace kr29 {

SimulatedHidAttachment::SimulatedHidAttachment(ProgramState& S, UiThread& ui, TraceFile* trace)
    : tracing_(backend_, trace), controller_(S, tracing_, ui) {
  backend_.SetDeviceChangeListener([this] { Controller().PostDeviceChanged(); });
  Controller().Start();
}

SimulatedHidAttachment::~SimulatedHidAttachment() {
  backend_.SetDeviceChangeListener(nullptr);
}

}  // namespace kr29
