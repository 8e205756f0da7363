#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ports/journal_file.h"

namespace kr29 {

// One bench slot's way into the journal file that every slot of the program shares: its
// records carry an id of their own ("<writer>.<slot>"), so that records opened in the same
// second by two slots are never taken for one. Appends from several slots already take turns
// in the journal's appender; the file's own questions are asked in turn here.
class SlotJournalFile : public JournalFile {
 public:
  SlotJournalFile(JournalFile& shared, std::mutex& turns, int slot)
      : shared_(shared), turns_(turns), slot_(slot) {}

  std::unique_ptr<OpenJournal> Open(JournalAccess access, JournalOpenFault& fault) override {
    const std::lock_guard lock(turns_);
    return shared_.Open(access, fault);
  }
  bool Create(std::string_view header, std::string& error) override {
    const std::lock_guard lock(turns_);
    return shared_.Create(header, error);
  }
  std::string CreationProblem() override {
    const std::lock_guard lock(turns_);
    return shared_.CreationProblem();
  }
  std::string Location() const override { return shared_.Location(); }
  Text LocationText() const override { return shared_.LocationText(); }
  std::string WriterId() const override { return shared_.WriterId() + "." + std::to_string(slot_); }
  std::string Host() const override { return shared_.Host(); }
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
