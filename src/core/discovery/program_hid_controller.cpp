/*
 * Binds the discovery handlers to a device controller, and clears S's pointers before controller_
 * and its device objects are destroyed.
 */
#include "discovery/program_hid_controller.h"

#include "discovery/discovery_handlers.h"

namespace kr29 {

ProgramHidController::ProgramHidController(ProgramState& S, HidBackend& backend, UiThread& ui)
    : S_(S), controller_(backend, ui) {
  BindDiscoveryHandlers(controller_, S_);
}

ProgramHidController::~ProgramHidController() {
  S_.CurrentDevice = nullptr;
  S_.HID = nullptr;
}

}  // namespace kr29
