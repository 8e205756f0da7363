#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/text.h"

namespace kr29 {

// What a journal line says happened to its record.
inline constexpr std::string_view EventOpened = "opened";  // before the erase goes out
inline constexpr std::string_view EventMarked = "marked";  // the instrument confirmed 0x88
inline constexpr std::string_view EventClosed = "closed";  // the update ended, however
// A later poll found the instrument still complete and had it confirm 0x88.
inline constexpr std::string_view EventRemarked = "remarked";

// One update as the journal keeps it. Texts are UTF-8. Each line holds the whole record as it
// stood when the line was written; the record's latest line stands for it.
struct JournalRecord {
  // With Started, tells the record's lines apart from every other record's. Opaque.
  std::string Record;
  std::string Event;
  std::string Started;
  std::string Ended;
  std::string Serial;
  std::string FirmwareBefore;
  std::string StateBefore;        // "complete" or "interrupted"
  std::string BatteryMillivolts;  // at the press; empty without a reading
  std::string ImageVersion;
  std::string ImageSha256;
  std::string Marked;       // when the instrument confirmed its 0x88 mark; empty until then
  std::int32_t Blocks = 0;  // blocks the instrument confirmed
  std::string Result;       // the event log's words for how it ended
  std::string Detail;       // the faults the exchange logged on the way, latest last
  std::string Host;         // the computer; empty in records of older versions
  std::string ProgramVersion;

  bool Finished() const { return !Ended.empty(); }
  // Records match by their identity, not by what their lines say.
  bool SameRecord(const JournalRecord& other) const {
    return Record == other.Record && Started == other.Started;
  }
};

// The journal's first line: UTF-8's byte-order mark (so that spreadsheets read it as UTF-8)
// and the column names.
extern const std::string_view JournalHeader;

// The record as one CSV line, newline included. Fields are quoted where CSV needs it; control
// characters, which no field should hold, become '?', so that a record is always one line; a
// text that a spreadsheet would take for a formula is kept text by a leading apostrophe.
std::string JournalLine(const JournalRecord& record);

// One CSV field as JournalLine writes it.
std::string CsvField(const std::string& text);

// The record a line holds (newline and a CR before it already cut off), also one in the
// shorter form of older versions; nothing for the header and any line that is not a record.
std::optional<JournalRecord> ParseJournalLine(std::string_view line);

// A text of the program's as UTF-8.
std::string ToUtf8(const Text& text);

}  // namespace kr29
