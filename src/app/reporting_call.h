#pragma once

#include <functional>

#include "ports/view.h"

namespace kr29 {

// Runs a handler; an error that escapes it is shown in an error box and the event loop goes
// on, as it must not unwind through the toolkit.
void CallReportingErrors(View& view, const std::function<void()>& handler);

}  // namespace kr29
