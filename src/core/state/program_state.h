#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ports/hid_backend.h"
#include "state/erased_registry.h"
#include "state/text.h"

namespace kr29 {

class View;
class HidDevice;
class HidDeviceController;
class Clock;
class UpdateListener;
class UpdateRecord;

// Below this the battery may give out before an update ends.
inline constexpr std::uint32_t LowBatteryMillivolts = 3600;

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
  // That instrument's claim for one writer, held from before its erase until the update ends:
  // another copy of the program cannot start writing it meanwhile.
  std::unique_ptr<HidWriteLock> UpdateWriteLock;
  // How many updates have begun: lets a handler that opened a message box tell whether the
  // update it works for is still the one running once the box is closed.
  std::uint32_t UpdatesBegun = 0;
  // Told when an update begins and ends; wired by the shell, may stay none.
  UpdateListener* UpdateEvents = nullptr;

  // Set while the completion's memory write runs: a Timer3 tick delivered inside that
  // write's message box must not start a second completion.
  bool Completing = false;

  // What the poll last read from the held instrument: its serial number's text, firmware
  // version, state cell and battery. All of it belongs to SerialDevice, the device object the
  // serial number was read from (none until one was read); another instrument held forgets it.
  HidDevice* SerialDevice = nullptr;
  Text InstrumentSerial;
  Text InstrumentVersion;
  std::uint8_t InstrumentState = 0;
  std::optional<std::uint32_t> BatteryMillivolts;
  // The serial numbers of the instruments whose update in this run went as far as the erase
  // and neither completed nor had the instrument confirm its 0x88 mark.
  ErasedRegistry ErasedInstruments;
  // The held instrument is to be written again, whatever its state cell says.
  bool ReloadNeeded = false;
  // The low-battery question is open: a second press waits for its answer.
  bool AskingBattery = false;

  // The running update's instrument serial, the blocks it confirmed so far and the last fault
  // lines the exchange logged during it.
  Text UpdateSerial;
  std::int32_t BlocksConfirmed = 0;
  std::vector<Text> UpdateFaults;
  // Keeps the record of every update; wired by the shell, may stay none.
  UpdateRecord* Journal = nullptr;
};

}  // namespace kr29
