#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/text.h"

namespace kr29 {

class SimulatedHidBackend;
class SimulatedInstrument;

// What the demo's control window does to its simulated instrument, whichever shell draws
// it: plug and unplug it, set its battery, and make it misbehave once.
class SimControls {
 public:
  SimControls(SimulatedInstrument& instrument, SimulatedHidBackend& backend);

  // Plugs the instrument into the simulated system (also what the Plug button does).
  void Plug();
  void Unplug();
  // An instrument that dropped off by itself counts as unplugged.
  bool Plugged() const;
  const Text& StateText() const;

  void SetBattery(std::uint16_t raw);

  // The faults it can inject, each with its button's caption.
  static constexpr std::size_t kFaultCount = 3;
  static const Text& FaultCaption(std::size_t fault);
  void InjectFault(std::size_t fault);

  static constexpr std::uint16_t kDefaultBatteryRaw = 0x0EC0;
  inline static const Text WindowTitle = u"Симулятор КР-29";
  inline static const Text PlugCaption = u"Подключить";
  inline static const Text UnplugCaption = u"Отключить";
  inline static const Text BatteryCaption = u"Батарея (отсчёт)";
  inline static const Text BatteryHint = u"Отсчёт АЦП; 3405 и ниже — низкий заряд";

 private:
  SimulatedInstrument& instrument_;
  SimulatedHidBackend& backend_;
  std::string path_;
};

}  // namespace kr29
