#pragma once

#include <functional>
#include <optional>

#include "app/run_program.h"
#include "sim/demo/demo_options.h"
#include "sim/instrument/simulated_instrument.h"

namespace kr29 {

// Attaches the simulated instrument (plugged in shortly after start) and, unless told
// otherwise, its control window. With ExitWhenDone the program closes once an update has
// ended and `exit_code` holds 0 for a success, 1 for any other end, a close included.
// `watch_instrument`, if given, sees the instrument before it is plugged in (the benchmarks time
// its transfers).
AttachDevices AttachDemo(const DemoOptions& options, std::optional<int>& exit_code,
                         std::function<void(SimulatedInstrument&)> watch_instrument = {});

}  // namespace kr29
