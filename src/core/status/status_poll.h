#pragma once

#include "state/program_state.h"

namespace kr29 {

// Tick of Timer1: shows the attached instrument's state, battery, serial number and
// firmware version, or the connect prompt when none is held.
void Timer1Timer(ProgramState& S);

}  // namespace kr29
