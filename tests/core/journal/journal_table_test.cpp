/*
 * Checks how records are shown to people, in a terminal table of limited width and as spreadsheet
 * rows. Both carry text that came from an instrument. The table must let no escape character
 * through and cuts a result that is too long, while a spreadsheet row keeps the full text and
 * guards it against being taken for a formula.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "journal/journal_table.h"
#include "tests/core/journal/journal_lines.h"

namespace kr29::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Counts UTF-8 characters by skipping continuation bytes, 10xxxxxx: a Cyrillic letter is two bytes
// but one column. Counting bytes would make such rows look too wide.
std::size_t Columns(const std::string& line) {
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST(JournalTable, ControlCharactersAreShownEscaped) {
  EXPECT_EQ(Printable("F1.10"), "F1.10");
  EXPECT_EQ(Printable(ToUtf8(u"Сбой очистки")), ToUtf8(u"Сбой очистки"));
  EXPECT_EQ(Printable("\x1B[2J\rA\tB\x7F"), "\\x1B[2J\\x0DA\\x09B\\x7F");
  // Split in two because \x would otherwise take the digits 3 and 1 into the same escape.
  EXPECT_EQ(Printable("\xC2\x9B"
                      "31m"),
            "\\x9B31m");                       // the one-byte CSI, in UTF-8
  EXPECT_EQ(Printable("a\\x1B"), "a\\\\x1B");  // an escape cannot be faked
}

TEST(JournalTable, EveryRowFitsAHundredColumnTerminal) {
  JournalRecord longest = Closed("1-1", "123456789ABC1032547698BA", u"");
  longest.Result = ToUtf8(u"Прибор прислал отчёт во время обновления");
  longest.FirmwareBefore = "\x1B]0;pwned\x07";
  longest.BatteryMillivolts = "22745";
  JournalRecord open = Open("1-2", "123456789ABC1032547698BA");
  open.BatteryMillivolts.clear();
  const std::string table =
      JournalTable({longest, open, Closed("1-3", "21436587A9CB0123456789AB", u"Сбой записи 1 ")});

  std::istringstream lines(table);
  std::size_t rows = 0;
  std::size_t widest = 0;
  for (std::string line; std::getline(lines, line); ++rows) {
    widest = std::max(widest, Columns(line));
    EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
  }
  EXPECT_EQ(rows, 4u);            // the head and three rows
  EXPECT_EQ(widest, TableWidth);  // the cut result
  EXPECT_THAT(table, HasSubstr("2026-12-21 10:00  123456789ABC1032547698BA"));
  // The ellipsis takes the last column, and the row ends right after it.
  EXPECT_THAT(table, HasSubstr(ToUtf8(u"  Прибор прислал отчёт во время об…\n")));
  EXPECT_THAT(table, HasSubstr("started           serial                    before  mV"));
  EXPECT_THAT(table, HasSubstr("not finished"));
  // The table drops the trailing blank of the result; the spreadsheet row keeps it, in quotes.
  EXPECT_THAT(table, HasSubstr(ToUtf8(u"Сбой записи 1\n")));
}

TEST(JournalTable, TheSpreadsheetHasOneRowPerUpdateThatStaysText) {
  JournalRecord r = Closed("1-1", "A", u"Сбой записи 1 ");
  r.FirmwareBefore = "=1+1";
  r.Detail = "-2; @x";
  r.Blocks = 1234;
  const std::string row = SpreadsheetRow(r);
  // Apostrophes guard the two texts that begin like formulas. The empty field after the hash is
  // the mark's time, and the record's id comes last.
  EXPECT_EQ(row,
            "2026-12-21T10:00:00+03:00,2026-12-21T10:01:07+03:00,A,'=1+1,complete,3912,F1.23," +
                std::string(64, 'a') + ",,1234,\"" + ToUtf8(u"Сбой записи 1 ") +
                "\",'-2; @x,workshop-pc,0.1.0,1-1\n");
  EXPECT_THAT(SpreadsheetHeader, HasSubstr("battery_mv"));
  EXPECT_THAT(SpreadsheetHeader, Not(HasSubstr("event")));
}

}  // namespace
}  // namespace kr29::testing
