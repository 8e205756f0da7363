#pragma once

#include "state/text.h"

namespace kr29 {

// Shows an error box for a problem that keeps `program` from starting, before any window of
// its own exists, and returns once the user has closed it. Each shell defines it.
void ShowStartupError(const Text& text, const char* program);

}  // namespace kr29
