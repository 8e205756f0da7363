#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "state/program_state.h"

namespace kr29 {

// One feature transfer as the program saw it: for a get, the buffer as it was handed back.
struct TransferRecord {
  enum class Op { Set, Get };
  std::int64_t TimeMicroseconds = 0;
  Op Direction = Op::Set;
  bool Ok = false;
  Report Bytes{};
};

// {"t_us":N,"op":"set"|"get","ok":true|false,"bytes":"<50 lower-case hex digits>"}
std::string TraceLine(const TransferRecord& record);
// The same line appended to `out`, which a caller can reuse without allocating.
void AppendTraceLine(std::string& out, const TransferRecord& record);
void WriteTraceJsonLines(std::ostream& out, const std::vector<TransferRecord>& records);

}  // namespace kr29
