#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace kr29 {

// Decides, once per reading of the held instrument's serial number, whether it is to be
// written again although its state cell says `state`: when this run or the journal, read
// afresh now, shows that it was erased and never marked, it is marked 0x88 (once) so that it
// asks for its firmware itself; on weaker evidence the window only asks, and the log says why.
// Sets S.ReloadNeeded. Writes nothing because of another instrument's record.
void DecideReload(ProgramState& S, std::uint8_t state);

}  // namespace kr29
