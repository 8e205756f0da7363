#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kr29 {

// Why `path` cannot take a trace, in a few words; empty when it can: a regular file that can
// be written, or none yet where one can be made. Never waits on what it finds (a FIFO with
// no reader would block an open for writing): anything but a regular file is refused unopened.
// Nothing is truncated here; the trace is opened for good once the guard lets this copy run.
std::string TraceFileProblem(const std::string& path);

// A trace that was asked for and cannot be written keeps the program from starting: the
// reason goes to `err` and into an error box, and the exit code is 2. Nothing when there is
// no trace to write, or it can be written.
std::optional<int> RefuseUnwritableTrace(const std::string& path, std::string_view program,
                                         std::ostream& err);

}  // namespace kr29
