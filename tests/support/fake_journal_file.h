#pragma once

#include <string>

#include "ports/journal_file.h"

namespace kr29::testing {

// The journal's file in memory, dated by a calendar that moves one second per question.
// Writable and readable unless told otherwise.
class FakeJournalFile : public JournalFile {
 public:
  bool Append(std::string_view header, std::string_view line, std::string& error) override {
    if (!Writable) {
      error = "Permission denied";
      return false;
    }
    if (Text.empty()) {
      Text = header;
    }
    Text += line;
    ++Appends;
    return true;
  }
  std::optional<std::string> ReadAll() override { return Text; }
  std::optional<std::uint64_t> Length() override {
    return Readable ? std::optional<std::uint64_t>(Text.size()) : std::nullopt;
  }
  std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) override {
    if (!Readable) {
      return std::nullopt;
    }
    ++Reads;
    return offset < Text.size() ? Text.substr(offset, size) : "";
  }
  std::string Location() const override { return "/state/kr29-flasher/journal.csv"; }
  std::string WriterId() const override { return "4242"; }
  std::string Host() const override { return "workshop-pc"; }
  // From 2026-12-21T10:00:00+03:00 on, for up to ten days.
  LocalTime Now() override {
    const int at = 10 * 3600 + Seconds++;
    return {2026, 12, 21 + at / 86400, at / 3600 % 24, at / 60 % 60, at % 60, 180};
  }

  std::string Text;
  bool Writable = true;
  bool Readable = true;
  int Appends = 0;
  int Reads = 0;  // pieces read
  int Seconds = 0;
};

}  // namespace kr29::testing
