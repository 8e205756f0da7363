#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "journal/journal_appender.h"
#include "journal/journal_format.h"
#include "ports/journal_file.h"
#include "state/update_session.h"

namespace kr29 {

// How much of the journal's end the poll reads for an instrument's latest record: well over a
// day's updates (some 20,000 lines), so that every record strong enough to mark is among them,
// and a read short enough for a poll tick whatever size the journal has grown to.
inline constexpr std::uint64_t EvidenceBytes = std::uint64_t{4} * 1024 * 1024;

// The update journal of a running program: a record opened before each erase goes out, noted
// when the 0x88 mark is confirmed and closed at the update's end, each line on the disk before
// the update goes on. A journal that cannot be written never holds up an update: the first
// failure, at start or at a record, is said once on `errors` and once in the event log with the
// journal's path, and later records are still tried.
class UpdateJournal : public UpdateRecord {
 public:
  UpdateJournal(JournalFile& file, std::ostream& errors)
      : file_(file), appender_(file), errors_(errors) {}

  // Makes this journal S's, and says so when records could not be written.
  void Attach(ProgramState& S);

  void Opened(const ProgramState& S) override;
  void Marked(const ProgramState& S) override;
  void Closed(const ProgramState& S, const Text& result) override;
  ReloadWord Weigh(const ProgramState& S, bool erased_here) override;
  void Remarked(const ProgramState& S) override;

  // The id of the record opened last; empty before any.
  const std::string& OpenRecord() const { return open_.Record; }

 private:
  void Write(const ProgramState& S, const JournalRecord& record);
  void TellNotWritten(const ProgramState& S, const std::string& reason);

  JournalFile& file_;
  JournalAppender appender_;
  std::ostream& errors_;
  JournalRecord open_;
  int records_ = 0;
  std::set<std::string> own_;             // the records this program opened
  std::optional<JournalRecord> weighed_;  // the line Weigh went by last
  bool failure_told_ = false;
};

}  // namespace kr29
