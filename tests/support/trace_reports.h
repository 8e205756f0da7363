#pragma once

#include <istream>
#include <string>
#include <vector>

namespace kr29::testing {

// Read back from a program's --trace: the feature reports it sent and the device took, each
// as its 25 bytes in hex.
inline std::vector<std::string> SentReports(std::istream& trace) {
  static const std::string kSent = "\"op\":\"set\",\"ok\":true,\"bytes\":\"";
  constexpr std::size_t kHexLength = 50;
  std::vector<std::string> reports;
  for (std::string line; std::getline(trace, line);) {
    const std::size_t at = line.find(kSent);
    if (at != std::string::npos && line.size() >= at + kSent.size() + kHexLength) {
      reports.push_back(line.substr(at + kSent.size(), kHexLength));
    }
  }
  return reports;
}

inline bool IsBlockReport(const std::string& report) {
  return report.ends_with("44");  // command 68
}

// A write into the firmware-state cell (command 63 at address 254): the value it writes,
// else -1.
inline int StateMark(const std::string& report) {
  if (!report.starts_with("000a00fe01") || !report.ends_with("3f")) {
    return -1;
  }
  return std::stoi(report.substr(10, 2), nullptr, 16);
}

// The value of the last write into the state cell; -1 when there was none.
inline int LastStateMark(const std::vector<std::string>& reports) {
  int last = -1;
  for (const std::string& report : reports) {
    if (const int mark = StateMark(report); mark >= 0) {
      last = mark;
    }
  }
  return last;
}

}  // namespace kr29::testing
