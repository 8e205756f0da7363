#pragma once

#include <string>
#include <string_view>

#include "app/bench_options.h"
#include "ports/hid_backend.h"

namespace kr29 {

// The bench's whole run on the system's devices `system`: its guard (a second copy is refused
// on stderr), the question before writing, one slot thread per instrument, the renderer, the
// signals that stop every write, and the summary. Qt Core only: no display is needed.
// Returns the exit code.
int RunBench(const BenchCommandLine& line, HidBackend& system, std::string_view journal_name,
             const std::string& program_name);

}  // namespace kr29
