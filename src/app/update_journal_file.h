#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "app/run_program.h"
#include "ports/journal_file.h"

namespace kr29 {

// The journals' file names in the user's state folder. The demo's simulated instrument has
// no place among the records of real ones.
inline constexpr std::string_view FlasherJournalName = "journal.csv";
inline constexpr std::string_view DemoJournalName = "demo-journal.csv";

// `attach`, with the update journal `file_name` kept for the program's run: read back at start
// for the instruments left erased, and written by every update.
AttachDevices WithJournal(std::string_view file_name, AttachDevices attach);

// What --journal prints: the last records as a table. Exit code 0, or 1 when the journal
// exists but cannot be read.
int PrintJournal(std::string_view file_name, std::ostream& out, std::ostream& err);

}  // namespace kr29
