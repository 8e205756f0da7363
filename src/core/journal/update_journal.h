#pragma once

#include <ostream>
#include <string>

#include "journal/journal_appender.h"
#include "journal/journal_format.h"
#include "ports/journal_file.h"
#include "state/update_session.h"

namespace kr29 {

// The update journal of a running program: a record opened before each erase goes out and
// closed at the update's end, each line on the disk before the update goes on. A journal that
// cannot be written never holds up an update: the first failure, at start or at a record, is
// said once on `errors` and once in the event log with the journal's path, and later records
// are still tried.
class UpdateJournal : public UpdateRecord {
 public:
  UpdateJournal(JournalFile& file, std::ostream& errors)
      : file_(file), appender_(file), errors_(errors) {}

  // Makes this journal S's, tells S the instruments that the journal has as erased and not
  // finished, and says so when records could not be written.
  void Attach(ProgramState& S);

  void Opened(const ProgramState& S) override;
  void Closed(const ProgramState& S, const Text& result) override;

 private:
  void Write(const ProgramState& S);
  void TellNotWritten(const ProgramState& S, const std::string& reason);

  JournalFile& file_;
  JournalAppender appender_;
  std::ostream& errors_;
  JournalRecord open_;
  int records_ = 0;
  bool failure_told_ = false;
};

}  // namespace kr29
