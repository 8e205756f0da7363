#pragma once

#include <string>

#include "ports/journal_file.h"

namespace kr29::testing {

// The journal's file in memory, dated by a calendar that moves one second per question.
// Writable unless told otherwise.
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
  std::string Location() const override { return "/state/kr29-flasher/journal.csv"; }
  std::string WriterId() const override { return "4242"; }
  LocalTime Now() override { return {2026, 12, 21, 10, Seconds / 60 % 60, Seconds++ % 60, 180}; }

  std::string Text;
  bool Writable = true;
  int Appends = 0;
  int Seconds = 0;
};

}  // namespace kr29::testing
