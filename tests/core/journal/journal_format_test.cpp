/*
 * Checks the text form of journal records and of their times. Records go through JournalLine and
 * back through ParseJournalLine, which holds writer and reader to the same quoting and guarding
 * rules. Lines in an older layout and broken ones are fed to the reader alone. The time tests
 * convert local times and ISO text to UTC seconds and compare the results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "journal/journal_format.h"
#include "journal/journal_time.h"
#include "tests/core/journal/journal_lines.h"

namespace kr29::testing {
namespace {

using ::testing::HasSubstr;

std::string WithoutNewline(std::string line) {
  line.pop_back();
  return line;
}

TEST(JournalFormat, EveryFieldComesBackAsWrittenOnOneLine) {
  JournalRecord r = Closed("1-1", "21436587A9CB0123456789AB", u"Сбой записи 1 ");
  r.FirmwareBefore = "F\"1,1";  // what a garbled version reply may hold
  r.Marked = "2026-12-21T10:00:03+03:00";
  r.Detail = ToUtf8(u"Сбой чтения; Ошибка протокола 68");
  const std::string line = JournalLine(r);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_THAT(line, HasSubstr("\"F\"\"1,1\""));
  EXPECT_THAT(line, HasSubstr("\"" + ToUtf8(u"Сбой записи 1 ") + "\""));

  const std::optional<JournalRecord> read = ParseJournalLine(WithoutNewline(line));
  ASSERT_TRUE(read);
  EXPECT_EQ(JournalLine(*read), line);
  EXPECT_EQ(read->FirmwareBefore, "F\"1,1");
  EXPECT_EQ(read->Blocks, 6656);
  EXPECT_EQ(read->Detail, r.Detail);

  // Each control character turns into one question mark, so CR and ESC give two. The change is
  // made on writing and is not undone on reading.
  r.Result = "two\nlines\r\x1B[2J";  // never a second line, whatever a field holds
  EXPECT_EQ(ParseJournalLine(WithoutNewline(JournalLine(r)))->Result, "two?lines??[2J");
}

// A version text or a fault comes from the instrument: a spreadsheet must show it, not run it.
TEST(JournalFormat, ATextThatASpreadsheetWouldTakeForAFormulaStaysText) {
  // A text that starts with an apostrophe is guarded as well; otherwise the reader could not tell
  // it from a guard and would strip it.
  for (const char* text : {"=1+1", "+1", "-1", "@SUM(A1)", "'quoted", "=HYPERLINK(\"x\")"}) {
    JournalRecord r = Closed("1-1", "A", u"Сбой очистки");
    r.FirmwareBefore = text;
    const std::string line = JournalLine(r);
    const std::string unguarded = std::string(",") + text;
    EXPECT_THAT(line, ::testing::Not(HasSubstr(unguarded))) << line;
    EXPECT_EQ(ParseJournalLine(WithoutNewline(line))->FirmwareBefore, text);
  }
}

TEST(JournalFormat, LinesOfOlderVersionsAreReadAndNoiseIsNot) {
  // Eleven fields and no event among them: the end time being present makes it a closed record.
  const std::optional<JournalRecord> older = ParseJournalLine(
      "7-1,2026-12-01T10:00:00+03:00,2026-12-01T10:00:09+03:00,A,F1.10,complete,F1.23," +
      std::string(64, 'a') + ",0," + ToUtf8(u"Сбой очистки") + ",0.1.0");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->Event, EventClosed);
  EXPECT_EQ(older->Serial, "A");
  EXPECT_EQ(older->Result, ToUtf8(u"Сбой очистки"));
  EXPECT_TRUE(older->Host.empty());  // it cannot say where it was written
  EXPECT_TRUE(older->Marked.empty());

  // The 40 characters kept of the open record stop just after its serial. The last line has its
  // fields in place but a word for the block count.
  for (const std::string& noise :
       {std::string(JournalHeader.substr(0, JournalHeader.size() - 1)), std::string("not a record"),
        std::string(""), WithoutNewline(JournalLine(Open("1-1", "A"))).substr(0, 40),
        std::string("1-1,opened,x,,A,F1.10,complete,,F1.23,a,,many,,,h,0.1.0")}) {
    EXPECT_FALSE(ParseJournalLine(noise)) << noise;
  }
}

TEST(JournalTime, TimesAreLocalWithTheirOffsetAndCompareAcrossZones) {
  // The last number is the offset in minutes: 180 is +03:00 and -330 is -05:30.
  EXPECT_EQ(Iso8601({2026, 12, 21, 23, 5, 9, 180}), "2026-12-21T23:05:09+03:00");
  EXPECT_EQ(Iso8601({2026, 1, 2, 3, 4, 5, -330}), "2026-01-02T03:04:05-05:30");
  EXPECT_EQ(UtcSeconds(LocalTime{1970, 1, 1, 0, 0, 0, 0}), 0);
  EXPECT_EQ(UtcSeconds("2026-12-21T10:00:00+03:00"), UtcSeconds("2026-12-21T07:00:00+00:00"));
  // 2027 is no leap year, so February 28 to March 1 is a single day.
  EXPECT_EQ(*UtcSeconds("2027-03-01T00:00:00+00:00") - *UtcSeconds("2027-02-28T00:00:00+00:00"),
            86400);
  EXPECT_EQ(UtcSeconds("2026-12-21T10:00:00+03:00"),
            UtcSeconds(LocalTime{2026, 12, 21, 10, 0, 0, 180}));
  for (const char* bad : {"", "2026-12-21 10:00:00+03:00", "2026-13-21T10:00:00+03:00",
                          "2026-12-21T10:00:00+0300", "2026-1x-21T10:00:00+03:00"}) {
    EXPECT_FALSE(UtcSeconds(bad)) << bad;
  }
}

}  // namespace
}  // namespace kr29::testing
