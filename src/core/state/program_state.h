#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ports/hid_backend.h"
#include "state/text.h"

namespace kr29 {

class View;
class HidDevice;
class HidDeviceController;
class Clock;
class UpdateListener;

// A handle of the single-instance guard: a descriptor on Linux, a HANDLE on Windows.
using InstanceHandle = std::intptr_t;

// The one set of variables a running program shares between its handlers.
// Handlers read and write the members directly; tests build a fresh one per case.
struct ProgramState {
  View* MForm = nullptr;
  HidDevice* CurrentDevice = nullptr;
  Report OutReport{};
  Report InReport{};
  bool SerialRead = false;
  bool Announced = false;
  bool PolledSinceFound = false;
  Text ModelText;
  std::int32_t FlashStart = 0;
  std::int32_t FlashEnd = 0;
  std::int32_t FlashAddress = 0;
  std::optional<InstanceHandle> InstanceSemaphore;
  std::array<char16_t, 256> InstanceName{};
  std::int32_t InstanceReleaseCount = 0;

  // The outside world the handlers reach: the pauses' clock and the HID controller.
  // Wired once by whoever builds the program; not program data.
  Clock* SystemClock = nullptr;
  HidDeviceController* HID = nullptr;

  // The instrument whose erase began the running update: the only device its blocks and
  // marks may go to. None while no update runs.
  HidDevice* UpdateDevice = nullptr;
  // How many updates have begun: lets a handler that opened a message box tell whether the
  // update it works for is still the one running once the box is closed.
  std::uint32_t UpdatesBegun = 0;
  // Told when an update begins and ends; wired by the shell, may stay none.
  UpdateListener* UpdateEvents = nullptr;

  // Set while the completion's memory write runs: a Timer3 tick delivered inside that
  // write's message box must not start a second completion.
  bool Completing = false;
};

}  // namespace kr29
