#pragma once

#include <string>
#include <string_view>

#include "ports/journal_file.h"

namespace kr29 {

// The rules of appending to the journal, the same on every platform: a line at a time, whole,
// on the disk before Append returns, never glued onto a line torn by a crash, and never mixed
// with another writer's. Another writer is waited for a short while at most: a journal never
// holds up an update, so a line that cannot have its turn by then is dropped. Safe to call
// from several threads.
class JournalAppender {
 public:
  explicit JournalAppender(JournalFile& file) : file_(file) {}

  // Appends `line` (one whole line, newline included); a journal not there yet is first
  // created holding `header` alone. False, with `error` set, when the line was not written.
  bool Append(std::string_view header, std::string_view line, std::string& error);

  // Why a line could not be appended now, in a few words; empty when it could. Writes nothing.
  std::string Problem();

  // How long a writer waits for another one's turn to end.
  static constexpr int LockWaitMilliseconds = 1000;

 private:
  JournalFile& file_;
};

}  // namespace kr29
