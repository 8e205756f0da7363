#pragma once

#include <optional>

#include "app/run_program.h"
#include "sim/demo/demo_options.h"

namespace kr29 {

// Attaches the simulated instrument (plugged in shortly after start) and, unless told
// otherwise, its control window. With ExitWhenDone the program closes once an update has
// ended and `exit_code` holds 0 for a success, 1 for a stop.
AttachDevices DemoAttach(const DemoOptions& options, std::optional<int>& exit_code);

}  // namespace kr29
