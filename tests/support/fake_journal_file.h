#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "ports/journal_file.h"

namespace kr29::testing {

// The journal's file in memory, dated by a calendar that moves one second per question.
// Writable unless told otherwise; its lock free unless another writer is said to hold it.
class FakeJournalFile : public JournalFile {
 public:
  std::unique_ptr<OpenJournal> Open(JournalAccess access, JournalOpenFault& fault) override {
    if (access == JournalAccess::Append && !Writable) {
      fault.Reason = "Permission denied";
      return nullptr;
    }
    if (Text.empty()) {
      fault.Missing = true;
      return nullptr;
    }
    return std::make_unique<Opened>(*this);
  }
  bool Create(std::string_view header, std::string& error) override {
    if (!Writable) {
      error = "Permission denied";
      return false;
    }
    if (Text.empty()) {
      Text = header;
    }
    return true;
  }
  std::string CreationProblem() override { return Writable ? "" : "Permission denied"; }
  std::string Location() const override { return "/state/kr29-flasher/journal.csv"; }
  kr29::Text LocationText() const override { return u"/state/kr29-flasher/journal.csv"; }
  std::string WriterId() const override { return "4242"; }
  LocalTime Now() override { return {2026, 12, 21, 10, Seconds / 60 % 60, Seconds++ % 60, 180}; }

  std::string Text;  // empty: no journal yet
  bool Writable = true;
  bool LockHeld = false;
  int LockWaitedMilliseconds = 0;  // the longest wait for the lock asked
  int Appends = 0;
  int Seconds = 0;

 private:
  class Opened : public OpenJournal {
   public:
    explicit Opened(FakeJournalFile& file) : file_(file) {}
    bool Lock(int milliseconds) override {
      file_.LockWaitedMilliseconds = std::max(file_.LockWaitedMilliseconds, milliseconds);
      return !file_.LockHeld;
    }
    std::optional<std::string> ReadTail(std::size_t count) override {
      return file_.Text.substr(file_.Text.size() - std::min(count, file_.Text.size()));
    }
    bool Append(std::string_view bytes) override {
      file_.Text += bytes;
      ++file_.Appends;
      return true;
    }
    bool Sync() override { return true; }
    std::string Error() const override { return ""; }

   private:
    FakeJournalFile& file_;
  };
};

}  // namespace kr29::testing
