#pragma once

#include <string>
#include <string_view>

namespace kr29 {

// Says what `program` answered on its command line before any window, where this system's
// user reads it: `out` as its output, `err` as its errors. Each platform gives its own.
void SayBeforeWindow(std::string_view program, const std::string& out, const std::string& err);

}  // namespace kr29
