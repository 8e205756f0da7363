#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "ports/journal_file.h"

namespace kr29::testing {

// The journal's file in memory, dated by a calendar that moves one second per question.
// Writable and readable unless told otherwise; its lock free unless another writer is said to
// hold it.
class FakeJournalFile : public JournalFile {
 public:
  std::unique_ptr<OpenJournal> Open(JournalAccess access, JournalOpenFault& fault) override {
    if (!(access == JournalAccess::Append ? Writable : Readable)) {
      fault.Reason = "Permission denied";
      return nullptr;
    }
    if (Text.empty()) {
      fault.Missing = true;
      return nullptr;
    }
    return std::make_unique<Opened>(*this, access);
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
  std::string Host() const override { return "workshop-pc"; }
  // From 2026-12-21T10:00:00+03:00 on, for up to ten days.
  LocalTime Now() override {
    const int at = 10 * 3600 + Seconds++;
    return {2026, 12, 21 + at / 86400, at / 3600 % 24, at / 60 % 60, at % 60, 180};
  }

  std::string Text;  // empty: no journal yet
  bool Writable = true;
  bool Readable = true;
  bool LockHeld = false;
  int LockWaitedMilliseconds = 0;  // the longest wait for the lock asked
  int Appends = 0;
  int Reads = 0;  // pieces read, appends' own look at the end aside
  int Seconds = 0;

 private:
  class Opened : public OpenJournal {
   public:
    Opened(FakeJournalFile& file, JournalAccess access) : file_(file), access_(access) {}
    bool Lock(int milliseconds) override {
      file_.LockWaitedMilliseconds = std::max(file_.LockWaitedMilliseconds, milliseconds);
      return !file_.LockHeld;
    }
    std::optional<std::uint64_t> Length() override { return file_.Text.size(); }
    std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) override {
      file_.Reads += access_ == JournalAccess::Read ? 1 : 0;
      return offset < file_.Text.size() ? file_.Text.substr(offset, size) : "";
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
    JournalAccess access_;
  };
};

}  // namespace kr29::testing
