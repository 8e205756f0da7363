#pragma once

#include <mutex>
#include <string>

#include "ports/journal_file.h"

namespace kr29 {

// One bench slot's way into the journal file that every slot of the program shares: its
// records carry an id of their own ("<writer>.<slot>"), so that records opened in the same
// second by two slots are never taken for one, and the slots append and read in turn.
class SlotJournalFile : public JournalFile {
 public:
  SlotJournalFile(JournalFile& shared, std::mutex& turns, int slot)
      : shared_(shared), turns_(turns), slot_(slot) {}

  bool Append(std::string_view header, std::string_view line, std::string& error) override {
    const std::lock_guard lock(turns_);
    return shared_.Append(header, line, error);
  }
  std::optional<std::string> ReadAll() override {
    const std::lock_guard lock(turns_);
    return shared_.ReadAll();
  }
  std::string Location() const override { return shared_.Location(); }
  std::string WriterId() const override { return shared_.WriterId() + "." + std::to_string(slot_); }
  LocalTime Now() override {
    const std::lock_guard lock(turns_);
    return shared_.Now();
  }

 private:
  JournalFile& shared_;
  std::mutex& turns_;
  const int slot_;
};

}  // namespace kr29
