/*
 * Appends each transfer to a file as one JSON line, stamped with the microseconds since Open.
 * Until a file is open, Write returns before it uses clock_, which is null at first.
 */
#include "device/trace_file.h"

#include <algorithm>
#include <ios>

namespace kr29 {

bool TraceFile::Open(const std::string& path, Clock& clock) {
  file_.close();
  // Closing a stream that is not open sets its failbit, so the state is cleared after the close.
  file_.clear();
  file_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  clock_ = &clock;
  start_us_ = clock.NowMicroseconds();
  return file_.is_open();
}

void TraceFile::Write(TransferRecord::Op op, bool ok,
                      std::span<const std::uint8_t, kReportSize> bytes) {
  if (!file_.is_open()) {
    return;
  }
  TransferRecord record{clock_->NowMicroseconds() - start_us_, op, ok, {}};
  std::copy(bytes.begin(), bytes.end(), record.Bytes.begin());
  line_.clear();
  AppendTraceLine(line_, record);
  line_ += '\n';
  file_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  file_.flush();
}

}  // namespace kr29
