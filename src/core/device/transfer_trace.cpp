/*
 * Formats transfer records as JSON lines by appending to a string; AppendTraceLine adds no
 * newline, so its callers supply one.
 */
#include "device/transfer_trace.h"

#include <charconv>

namespace kr29 {

void AppendTraceLine(std::string& out, const TransferRecord& record) {
  static constexpr char kHex[] = "0123456789abcdef";
  // A 64-bit integer needs at most 19 digits and a sign, so to_chars cannot run out of room and
  // its error code is not checked.
  char time[24];
  const auto time_end = std::to_chars(time, time + sizeof time, record.TimeMicroseconds).ptr;
  out += "{\"t_us\":";
  out.append(time, time_end);
  out += record.Direction == TransferRecord::Op::Set ? ",\"op\":\"set\"" : ",\"op\":\"get\"";
  out += record.Ok ? ",\"ok\":true" : ",\"ok\":false";
  out += ",\"bytes\":\"";
  for (std::uint8_t byte : record.Bytes) {
    // High half first, so 0x8F becomes "8f".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  out += "\"}";
}

std::string TraceLine(const TransferRecord& record) {
  std::string line;
  AppendTraceLine(line, record);
  return line;
}

void WriteTraceJsonLines(std::ostream& out, const std::vector<TransferRecord>& records) {
  for (const TransferRecord& record : records) {
    out << TraceLine(record) << '\n';
  }
}

}  // namespace kr29
