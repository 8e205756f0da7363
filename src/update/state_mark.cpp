#include "update/state_mark.h"

#include "device/clock.h"
#include "device/commands.h"
#include "device/exchange.h"

namespace kr29 {

bool WriteMemoryByteConfirmed(ProgramState& S, std::uint16_t address, std::uint8_t value) {
  S.OutReport[kP1] = 0x0A;
  S.OutReport[kP2] = static_cast<std::uint8_t>(address >> 8);
  S.OutReport[kP3] = static_cast<std::uint8_t>(address & 0xFF);
  S.OutReport[kP4] = 1;
  S.OutReport[kD0] = value;
  bool confirmed = false;
  try {
    confirmed = ExchangeCommand(S, CmdWriteMemory, 1);
  } catch (const NoCurrentDeviceError&) {
    return false;
  }
  // The instrument needs the pause to store the byte, confirmed or not.
  S.SystemClock->Sleep(5);
  return confirmed;
}

}  // namespace kr29
