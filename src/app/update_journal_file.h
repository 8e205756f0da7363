#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/run_program.h"
#include "ports/journal_file.h"

namespace kr29 {

// The journals' file names in the user's state folder. The demo's simulated instrument has
// no place among the records of real ones.
inline constexpr std::string_view FlasherJournalName = "journal.csv";
inline constexpr std::string_view DemoJournalName = "demo-journal.csv";

// `attach`, with the update journal `file_name` kept for the program's run: written by every
// update, and read afresh whenever the poll meets an instrument.
AttachDevices WithJournal(std::string_view file_name, AttachDevices attach);

// What --journal is asked for: which instrument's records (empty: all), how many of the last,
// and whether as a table or as the spreadsheet's CSV.
struct JournalListing {
  std::string Serial;
  std::optional<std::size_t> Last;  // none: 20 in the table, every update in the CSV
  bool Csv = false;
};

// What --journal prints: the last records as a table for a terminal, or one CSV row per
// update ended. Exit code 0, or 1 when the journal exists but cannot be read.
int PrintJournal(std::string_view file_name, const JournalListing& listing, std::ostream& out,
                 std::ostream& err);

}  // namespace kr29
