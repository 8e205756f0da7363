#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_format.h"

namespace kr29 {

// The journal as its readers see it: a table for a terminal and rows for a spreadsheet.

// `text` with its control characters and backslashes escaped ("\x1B", "\\"), so that no byte
// of a journal's can move a terminal's cursor or change its colours.
std::string Printable(std::string_view text);

inline constexpr std::size_t TableWidth = 100;

// The records as a table, one row each in the given order, no line wider than TableWidth: a
// text too long for its column is cut, marked by "…".
std::string JournalTable(const std::vector<JournalRecord>& records);

// The spreadsheet's view, one row per update: its column names, and the row of an update
// from the line that closed it.
extern const std::string_view SpreadsheetHeader;
std::string SpreadsheetRow(const JournalRecord& closed);

}  // namespace kr29
