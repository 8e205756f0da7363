#pragma once

#include <string>
#include <vector>

#include "device/transfer_trace.h"

namespace kr29::testing {

// Compares a trace with a committed JSON Lines file, line by line. Empty when they agree,
// else where they first differ. With KR29_WRITE_GOLDEN=1 in the environment the file is
// rewritten from the trace instead (to accept an intended change of what goes on the wire).
std::string CompareWithGolden(const std::vector<TransferRecord>& trace, const std::string& path);

}  // namespace kr29::testing
