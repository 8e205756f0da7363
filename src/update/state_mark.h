#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace kr29 {

// Writes one memory byte like WriteMemoryByte, and says whether the instrument confirmed
// it: true only when the verified exchange succeeded. Never throws.
bool WriteMemoryByteConfirmed(ProgramState& S, std::uint16_t address, std::uint8_t value);

}  // namespace kr29
