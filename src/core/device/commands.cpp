/*
 * Packs a memory address, a count and for writes a value into S.OutReport, runs ExchangeCommand on
 * it and reduces the outcome to a bool. The reply stays in S.InReport, which the next exchange
 * overwrites, so a caller must take its bytes before sending anything else. Exceptions from the
 * exchange end here, and callers see a missing device as false.
 */
#include "device/commands.h"

#include "device/exchange.h"
#include "ports/clock.h"

namespace kr29 {

namespace {

constexpr std::uint8_t kMemorySpace = 0x0A;
constexpr int kAfterWritePauseMs = 5;

void SetMemoryParameters(ProgramState& S, std::uint16_t address, std::uint8_t count) {
  S.OutReport[kP1] = kMemorySpace;
  // The high byte goes first: address 254 gives P2 = 0x00 and P3 = 0xFE.
  S.OutReport[kP2] = static_cast<std::uint8_t>(address >> 8);
  S.OutReport[kP3] = static_cast<std::uint8_t>(address & 0xFF);
  S.OutReport[kP4] = count;
}

}  // namespace

bool ReadMemory(ProgramState& S, std::uint16_t address, std::uint8_t count) {
  SetMemoryParameters(S, address, count);
  try {
    return ExchangeCommand(S, CmdReadMemory, 0);
  } catch (...) {
    return false;
  }
}

namespace {

enum class MemoryWrite { NoDevice, NotConfirmed, Confirmed };

MemoryWrite WriteMemory(ProgramState& S, std::uint16_t address, std::uint8_t value,
                        std::uint8_t verify = 1) {
  SetMemoryParameters(S, address, 1);
  S.OutReport[kD0] = value;
  bool confirmed = false;
  try {
    // The exchange reports a failed write itself.
    confirmed = ExchangeCommand(S, CmdWriteMemory, verify);
  } catch (...) {
    return MemoryWrite::NoDevice;
  }
  // The instrument needs the pause to store the byte, confirmed or not.
  S.SystemClock->Sleep(kAfterWritePauseMs);
  return confirmed ? MemoryWrite::Confirmed : MemoryWrite::NotConfirmed;
}

}  // namespace

bool WriteMemoryByte(ProgramState& S, std::uint16_t address, std::uint8_t value) {
  return WriteMemory(S, address, value) != MemoryWrite::NoDevice;
}

bool WriteMemoryByteConfirmed(ProgramState& S, std::uint16_t address, std::uint8_t value) {
  return WriteMemory(S, address, value) == MemoryWrite::Confirmed;
}

bool WriteMemoryByteReadBack(ProgramState& S, std::uint16_t address, std::uint8_t value) {
  // With verify 0 the exchange compares no echo, so the mismatch path to the message box is never
  // taken. NotConfirmed still goes on to the read, because the cell's content decides.
  if (WriteMemory(S, address, value, 0) == MemoryWrite::NoDevice) {
    return false;
  }
  // Presets R1 to a value that cannot match, so a reply that leaves it untouched fails: for 0x88
  // it starts as 0x77.
  S.InReport[kR1] = static_cast<std::uint8_t>(~value);
  return ReadMemory(S, address, 1) && S.InReport[kR1] == value;
}

}  // namespace kr29
