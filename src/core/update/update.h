#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace kr29 {

// How long an instrument must have sent no input report for a press to write it: an update
// stops at the first report from its instrument, so one that keeps sending them is not
// erased.
inline constexpr std::int64_t InputReportQuietUs = 3'000'000;

// Click on the Update button: checks the write bits, erases the flash range, marks the
// update as under way and arms the block transfer.
void B1Click(ProgramState& S);
// Tick of Timer2: one block of the image.
void Timer2Timer(ProgramState& S);
// Tick of Timer3: marks the firmware complete and hands back to the poll.
void Timer3Timer(ProgramState& S);

}  // namespace kr29
