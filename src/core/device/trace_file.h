#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "device/transfer_trace.h"
#include "ports/clock.h"

namespace kr29 {

// The traffic trace on disk, one JSON Line per transfer (TraceLine), timed from the file's
// opening. Binary, so that every line ends in a bare newline on every system and the traces
// of two systems compare as files; each line is flushed as it is written, so that the trace
// survives a program that is killed.
class TraceFile {
 public:
  // Empties the file at `path` and writes there from now on, timed on `clock`, which must
  // outlive this object; false if it cannot.
  bool Open(const std::string& path, Clock& clock);
  bool IsOpen() const { return file_.is_open(); }
  void Write(TransferRecord::Op op, bool ok, std::span<const std::uint8_t, kReportSize> bytes);

 private:
  std::ofstream file_;
  Clock* clock_ = nullptr;
  std::int64_t start_us_ = 0;
  std::string line_;  // reused, so that a line costs no allocation
};

}  // namespace kr29
