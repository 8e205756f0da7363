#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace kr29 {

// Command codes of the instrument.
inline constexpr std::uint8_t CmdReadSerialNumber = 9;
inline constexpr std::uint8_t CmdReadOptionBits = 19;
inline constexpr std::uint8_t CmdWriteNumber = 20;
inline constexpr std::uint8_t CmdEraseFlash = 25;
inline constexpr std::uint8_t CmdReadBattery = 45;
inline constexpr std::uint8_t CmdWriteMemory = 63;
inline constexpr std::uint8_t CmdWriteBlock = 68;
inline constexpr std::uint8_t CmdReadMemory = 71;
inline constexpr std::uint8_t CmdReadVersion = 75;

// Memory cells of the instrument.
inline constexpr std::uint16_t FirmwareStateCell = 254;
// Values of the firmware-state cell.
inline constexpr std::uint8_t FirmwareUpdating = 0x88;
inline constexpr std::uint8_t FirmwareComplete = 1;

// Byte positions in the reports.
inline constexpr std::size_t kP1 = 1, kP2 = 2, kP3 = 3, kP4 = 4;
inline constexpr std::size_t kD0 = 5;  // D0..D15 are bytes 5..20
inline constexpr std::size_t kBlockMarker = 21;
inline constexpr std::size_t kCommandByte = 24;
inline constexpr std::size_t kR1 = 1, kR2 = 2, kR3 = 3, kR4 = 4;
inline constexpr std::size_t kStatusByte = 24;

// Reads `count` bytes from address; the first is then in R1. Never throws: false on a
// failed exchange or when no device is held.
bool ReadMemory(ProgramState& S, std::uint16_t address, std::uint8_t count);

// Writes one byte with verification, then pauses 5 ms. True unless no device was held
// (the exchange reports its own failures).
bool WriteMemoryByte(ProgramState& S, std::uint16_t address, std::uint8_t value);

// The same write, telling whether the instrument confirmed it: true only when the verified
// exchange succeeded. Never throws.
bool WriteMemoryByteConfirmed(ProgramState& S, std::uint16_t address, std::uint8_t value);

// The same write verified by reading the cell back instead of by its echo, which may end in a
// message box: true when the cell then holds the value. Opens no box, so the poll may use it.
// Never throws.
bool WriteMemoryByteReadBack(ProgramState& S, std::uint16_t address, std::uint8_t value);

}  // namespace kr29
