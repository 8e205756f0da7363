/*
 * Checks reading a journal file line by line in both directions, and looking up records in it. The
 * helpers collect lines into vectors so that a reading can be compared whole; the lookups run on
 * short journals where one update has several lines. The latest line is the one furthest down the
 * file. An unreadable file has to come out as a failure, not as a journal without records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal_reading.h"
#include "tests/core/journal/journal_lines.h"
#include "tests/support/fake_journal_file.h"

namespace kr29::testing {
namespace {

using ::testing::ElementsAre;

// Lines come newest first. Returning true asks for the next one, so this runs until the file's
// start or max_bytes ends it.
std::vector<std::string> Backwards(FakeJournalFile& file, std::uint64_t max_bytes = WholeJournal) {
  std::vector<std::string> lines;
  EXPECT_TRUE(EachLineFromTheEnd(file, max_bytes, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }));
  return lines;
}

std::vector<std::string> Forwards(FakeJournalFile& file) {
  std::vector<std::string> lines;
  EXPECT_TRUE(EachLine(file, [&](std::string_view line) { lines.emplace_back(line); }));
  return lines;
}

// Lines of every length, across the pieces the journal is read in, both ways: only whole
// lines, each once, CRs cut, a torn end and an overlong line passed over.
TEST(JournalReading, WholeLinesBothWaysAcrossPieces) {
  FakeJournalFile file;
  std::vector<std::string> lines;
  // 37 and 300 share no factor, so the lengths run through each value from 0 to 299 and line ends
  // fall at shifting places. Every seventh line ends in CRLF.
  for (int i = 0; i < 3000; ++i) {
    lines.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 300), 'x'));
    file.Text += lines.back() + (i % 7 == 0 ? "\r\n" : "\n");
  }
  file.Text += std::string(200'000, 'y') + "\n";  // no record is that long
  lines.emplace_back("last");
  file.Text += "last\n";
  file.Text += "torn 1-9,clo";  // power lost mid-write

  std::vector<std::string> expected = lines;
  EXPECT_EQ(Forwards(file), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Backwards(file), expected);
  EXPECT_GT(file.Reads, 10);
}

TEST(JournalReading, FromTheEndReadsNoFurtherThanAsked) {
  FakeJournalFile file;
  for (int i = 0; i < 100'000; ++i) {
    file.Text += "line " + std::to_string(i) + "\n";
  }
  // A line near the end takes 11 bytes with its newline, so 100 bytes hold at most nine whole
  // ones.
  const std::vector<std::string> tail = Backwards(file, 100);
  ASSERT_FALSE(tail.empty());
  EXPECT_LE(tail.size(), 10u);
  EXPECT_EQ(tail.front(), "line 99999");
  EXPECT_EQ(file.Reads, 1);

  file.Readable = false;
  EXPECT_FALSE(EachLineFromTheEnd(file, WholeJournal, [](std::string_view) { return true; }));
  EXPECT_FALSE(EachLine(file, [](std::string_view) {}));
}

TEST(JournalReading, TheLatestRecordOfAnInstrumentIsItsLatestLine) {
  FakeJournalFile file;
  JournalRecord marked = Open("1-2", "B");
  marked.Event = EventMarked;
  marked.Marked = "2026-12-21T10:00:02+03:00";
  file.Text = Journal({Open("1-1", "A"), Closed("1-1", "A", u"Сбой очистки"), Open("1-2", "B"),
                       marked, Open("2-1", "AB"), Open("1-3", "A")});
  // Starts false, so the true below has to come from the call. It separates an instrument without
  // a record from a journal that cannot be read.
  bool readable = false;
  EXPECT_EQ(LatestRecordOf(file, "A", WholeJournal, readable)->Event, EventOpened);
  EXPECT_TRUE(readable);
  EXPECT_EQ(LatestRecordOf(file, "B", WholeJournal, readable)->Marked, marked.Marked);
  EXPECT_FALSE(LatestRecordOf(file, "C", WholeJournal, readable));  // "AB" is another's
  EXPECT_TRUE(readable);
  file.Readable = false;
  EXPECT_FALSE(LatestRecordOf(file, "A", WholeJournal, readable));
  EXPECT_FALSE(readable);
}

TEST(JournalReading, TheLastRecordsEachOnceByInstrumentOrOnlyTheClosedLines) {
  FakeJournalFile file;
  JournalRecord remarked = Closed("1-1", "A", u"Сбой очистки");
  remarked.Event = EventRemarked;
  file.Text = Journal({Open("1-1", "A"), Closed("1-1", "A", u"Сбой очистки"), Open("1-2", "B"),
                       Closed("1-2", "B", u"Прошивка успешно"), Open("1-3", "A"), remarked});
  const auto ids = [](const std::vector<JournalRecord>& records) {
    std::vector<std::string> out;
    for (const JournalRecord& r : records) {
      out.push_back(r.Record + " " + r.Event);
    }
    return out;
  };
  // Each record appears once, by its latest line, in the order of those lines: 1-1 comes last
  // because its remark does.
  EXPECT_THAT(ids(*LastRecords(file, {}, 20)),
              ElementsAre("1-2 closed", "1-3 opened", "1-1 remarked"));
  EXPECT_THAT(ids(*LastRecords(file, {}, 2)), ElementsAre("1-3 opened", "1-1 remarked"));
  EXPECT_THAT(ids(*LastRecords(file, {"A"}, 20)), ElementsAre("1-3 opened", "1-1 remarked"));
  // With the flag set, a closed line counts even though a later remark follows for the same
  // record, and the remark itself is passed over.
  EXPECT_THAT(ids(*LastRecords(file, {"", true}, 20)), ElementsAre("1-1 closed", "1-2 closed"));
  // An older version's line says "closed" by its end alone.
  file.Text += "0-1,2026-12-01T10:00:00+03:00,2026-12-01T10:00:09+03:00,C,F1.10,complete,F1.23," +
               std::string(64, 'a') + ",0,x,0.1.0\n";
  // Its dates are older than the others', yet it is the newest by its place in the file.
  EXPECT_THAT(ids(*LastRecords(file, {"", true}, 1)), ElementsAre("0-1 closed"));
  EXPECT_TRUE(LastRecords(file, {"D"}, 20)->empty());
}

}  // namespace
}  // namespace kr29::testing
