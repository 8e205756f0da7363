/*
 * Turns the window's commands into calls on the simulated backend and instrument. path_ holds what
 * PlugInstrument() returned until Unplug() clears it, and counts as plugged only while the
 * instrument agrees.
 */
#include "sim/demo/sim_controls.h"

#include <cassert>

#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"

namespace kr29 {

namespace {

const std::array<Text, SimControls::kFaultCount> kFaultCaptions = {
    u"Занят: три ответа",
    u"Неверная сумма в следующем блоке",
    u"Сбой чтения: три чтения",
};

}  // namespace

SimControls::SimControls(SimulatedInstrument& instrument, SimulatedHidBackend& backend)
    : instrument_(instrument), backend_(backend) {
  // Both shells fill their battery field from the same constant, so field and instrument agree
  // from the start.
  instrument_.SetBattery(kDefaultBatteryRaw);
}

void SimControls::Plug() {
  // An instrument that dropped off by itself is gone from the system too.
  if (path_.empty() || !instrument_.IsPluggedIn()) {
    path_ = backend_.PlugInstrument(instrument_);
  }
}

void SimControls::Unplug() {
  // Clearing the path makes a second Unplug() do nothing and lets the next Plug() register the
  // instrument again.
  if (!path_.empty()) {
    backend_.Unplug(path_);
    path_.clear();
  }
}

bool SimControls::Plugged() const {
  return !path_.empty() && instrument_.IsPluggedIn();
}

const Text& SimControls::StateText() const {
  static const Text plugged = u"Прибор подключён";
  static const Text unplugged = u"Прибор отключён";
  return Plugged() ? plugged : unplugged;
}

void SimControls::SetBattery(std::uint16_t raw) {
  instrument_.SetBattery(raw);
}

const Text& SimControls::FaultCaption(std::size_t fault) {
  return kFaultCaptions.at(fault);
}

void SimControls::InjectFault(std::size_t fault) {
  switch (fault) {
    case 0:
      return instrument_.AnswerBusy(3);
    case 1:
      // With 5 blocks written since the erase this passes 5, the next block's index when they are
      // written in order from 0.
      return instrument_.WrongChecksumAtBlock(
          static_cast<int>(instrument_.BlocksWrittenSinceErase()));
    case 2:
      return instrument_.FailNextReads(3);
    default:
      assert(false && "no such fault");
  }
}

}  // namespace kr29
