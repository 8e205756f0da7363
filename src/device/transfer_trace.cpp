/*
 * Writes recorded report transfers as JSON, one object per line, with the report's bytes as a
 * single hex string.
 */
#include "device/transfer_trace.h"

namespace kr29 {

std::string TraceLine(const TransferRecord& record) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * kReportSize);
  for (std::uint8_t byte : record.Bytes) {
    // High half first: 0x2F becomes "2f".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  // Nothing here needs JSON escaping: the values are numbers, fixed words and hex digits.
  return "{\"t_us\":" + std::to_string(record.TimeMicroseconds) + ",\"op\":\"" +
         (record.Direction == TransferRecord::Op::Set ? "set" : "get") +
         "\",\"ok\":" + (record.Ok ? "true" : "false") + ",\"bytes\":\"" + hex + "\"}";
}

void WriteTraceJsonLines(std::ostream& out, const std::vector<TransferRecord>& records) {
  for (const TransferRecord& record : records) {
    out << TraceLine(record) << '\n';
  }
}

}  // namespace kr29
