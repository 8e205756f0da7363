#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/journal_file.h"
#include "state/text.h"

namespace kr29 {

// One update as the journal keeps it. Texts are UTF-8. A record is written twice: when it is
// opened, before the erase goes out (Ended and Result empty), and when the update ends; the
// later line stands for the record.
struct JournalRecord {
  // With Started, tells the record's two lines apart from every other record's.
  std::string Record;
  std::string Started;
  std::string Ended;
  std::string Serial;
  std::string FirmwareBefore;
  std::string StateBefore;  // "complete" or "interrupted"
  std::string ImageVersion;
  std::string ImageSha256;
  std::int32_t Blocks = 0;  // blocks the instrument confirmed
  std::string Result;       // the event log's words for how it ended
  std::string ProgramVersion;

  bool Finished() const { return !Ended.empty(); }
};

// The journal's first line: UTF-8's byte-order mark (so that spreadsheets read it as UTF-8)
// and the column names.
extern const std::string_view JournalHeader;

// The record as one CSV line, newline included. Fields are quoted where CSV needs it; control
// characters, which no field should hold, become '?', so that a record is always one line.
std::string JournalLine(const JournalRecord& record);

// The records of a journal's text, in the order they were opened, each as its last line has
// it. A torn last line (a crash or power loss mid-write), a repeated header and lines that are
// not records are passed over.
std::vector<JournalRecord> ReadJournal(std::string_view text);

// The instruments, by serial number, that the journal's latest record of each says were
// updated as far as the erase without completing: a record closed with anything but success,
// or left open by a program that died.
std::set<Text> ErasedInstruments(std::string_view text);

// "2026-12-21T23:05:12+03:00".
std::string Iso8601(const LocalTime& time);

// The last `count` records as a table for a terminal: one row each, newest last.
std::string JournalTable(const std::vector<JournalRecord>& records, std::size_t count);

// A text of the program's as UTF-8.
std::string ToUtf8(const Text& text);

}  // namespace kr29
