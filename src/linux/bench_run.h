#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/bench_options.h"
#include "ports/hid_backend.h"

namespace kr29 {

// The bench's whole run on the system's devices `system`: its guard (a second copy is refused
// on stderr), the question before writing, one slot thread per instrument, the renderer, the
// signals that stop every write, and the summary. Qt Core only: no display is needed.
// `watch`, when given, starts the system's device-change notices (each calls its argument on
// the main thread) and keeps them for as long as what it returns lives. Returns the exit code.
using WatchDevices = std::function<std::shared_ptr<void>(std::function<void()> on_change)>;
int RunBench(const BenchCommandLine& line, HidBackend& system, std::string_view journal_name,
             const std::string& program_name, const WatchDevices& watch = {});

}  // namespace kr29
