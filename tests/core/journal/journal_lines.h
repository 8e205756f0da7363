/*
 * Builds the sample records and journal text that the journal tests share, with Open() derived
 * from Closed() so that both lines of one update agree in what is known at its start.
 */
#pragma once

#include <initializer_list>
#include <string>

#include "journal/journal_format.h"

namespace kr29::testing {

// Records as a journal of this computer's holds them, written at 2026-12-21 10:00 (+03:00).
inline JournalRecord Closed(std::string id, std::string serial, const Text& result) {
  JournalRecord r;
  r.Record = std::move(id);
  r.Event = std::string(EventClosed);
  r.Started = "2026-12-21T10:00:00+03:00";
  r.Ended = "2026-12-21T10:01:07+03:00";
  r.Serial = std::move(serial);
  r.FirmwareBefore = "F1.10";
  r.StateBefore = "complete";
  r.BatteryMillivolts = "3912";
  r.ImageVersion = "F1.23";
  r.ImageSha256 = std::string(64, 'a');
  r.Blocks = 6656;
  r.Result = ToUtf8(result);
  r.Host = "workshop-pc";
  r.ProgramVersion = "0.1.0";
  return r;
}

inline JournalRecord Open(std::string id, std::string serial) {
  JournalRecord r = Closed(std::move(id), std::move(serial), u"");
  r.Event = std::string(EventOpened);
  r.Ended.clear();
  r.Blocks = 0;
  return r;
}

// Lines keep the order given, and the readers take the later line as the newer, so list records
// oldest first.
inline std::string Journal(std::initializer_list<JournalRecord> lines) {
  std::string text(JournalHeader);
  for (const JournalRecord& line : lines) {
    text += JournalLine(line);
  }
  return text;
}

}  // namespace kr29::testing
