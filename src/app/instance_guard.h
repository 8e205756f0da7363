#pragma once

#include <array>
#include <functional>
#include <string>

#include "state/program_state.h"
#include "state/text.h"

namespace kr29 {

// What a refused copy shows, with InstanceName as the title.
inline const Text AlreadyRunningText = u"Вы пытаетесь запустить программу повторно";

// The start of a run, on the platform's guard (IsAlreadyRunning, ReleaseInstance): takes this
// path's slot, or, when another copy holds it, has `refuse(text, title)` show the refusal, lets the
// guard go and returns false (the program then ends with 0).
bool TakeInstance(ProgramState& S,
                  const std::function<void(const Text& text, const Text& title)>& refuse);

// The executable's path as the guard names it: backslashes turned into forward slashes,
// cut to 255 units, zero-terminated.
std::array<char16_t, 256> InstanceNameFromPath(const Text& path);
// The text held in InstanceName, up to its terminating zero.
Text InstanceNameText(const ProgramState& S);

}  // namespace kr29
