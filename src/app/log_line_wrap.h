#pragma once

#include <functional>
#include <vector>

#include "state/text.h"

namespace kr29 {

// How the event log shows `line` in a box `width` pixels wide, both shells alike: as many
// rows as it takes to show the whole line, broken at blanks where a row can hold its words
// and inside a word only where one word is wider than a row. `width_of` is the width of a
// text as the shell draws it. The line itself, for a copy, stays as it was.
std::vector<Text> WrapLogLine(const Text& line, int width,
                              const std::function<int(const Text&)>& width_of);

}  // namespace kr29
