#pragma once

#include "state/program_state.h"

namespace kr29 {

// The running update may still write: the instrument it erased is the one held, and attached.
bool HoldsUpdateInstrument(const ProgramState& S);

// Ends the running update (`result` says how, in the log's words) and hands the window back to the
// poll, which shows the instrument's real state and brings the Update button back for a new
// attempt.
void StopUpdate(ProgramState& S, const Text& result);

// Ends an update whose erase may have run before its transfer could start. While the instrument
// is still attached it is left marked as under way, never as complete over an erased flash: the
// poll then asks for a new update, and a new press repairs it.
void AbandonErasedUpdate(ProgramState& S, const Text& result);

}  // namespace kr29
