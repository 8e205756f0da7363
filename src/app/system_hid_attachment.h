#pragma once

#include <string>
#include <string_view>

#include "app/run_program.h"

namespace kr29 {

// The system's HID devices (SystemHidBackend) attached to a running program. With a
// `trace_file`, every feature transfer is also written to it, opened only once the guard has
// let this copy run: a refused copy must not truncate the trace of the one running. A trace
// that cannot be opened then is said on the error output, as `program`'s, and the program
// runs on without it.
AttachDevices AttachSystemHid(std::string_view program, std::string trace_file);

}  // namespace kr29
