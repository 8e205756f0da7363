/*
 * Checks the update journal from its text format up to a running UpdateJournal. The format tests
 * build text with the helpers here and read it with ReadJournal, which folds the lines of one
 * record into one entry, the later line standing. From the same text ErasedInstruments tells which
 * serials were left without a completed update. The last tests attach an UpdateJournal to a
 * program state, call it as an update would, and look at what the fake file, the view's log and
 * the error stream received.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "journal/journal_format.h"
#include "journal/update_journal.h"
#include "tests/support/fake_journal_file.h"
#include "tests/support/fake_view.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

JournalRecord Closed(std::string id, std::string serial, const Text& result) {
  JournalRecord r;
  r.Record = std::move(id);
  r.Started = "2026-12-21T10:00:00+03:00";
  r.Ended = "2026-12-21T10:01:07+03:00";
  r.Serial = std::move(serial);
  r.FirmwareBefore = "F1.10";
  r.StateBefore = "complete";
  r.ImageVersion = "F1.23";
  r.ImageSha256 = std::string(64, 'a');
  r.Blocks = 6656;
  r.Result = ToUtf8(result);
  r.ProgramVersion = "0.1.0";
  return r;
}

// Carries no end, result or blocks, as a record stands while its update runs or after the program
// died in it.
JournalRecord Open(std::string id, std::string serial) {
  JournalRecord r = Closed(std::move(id), std::move(serial), u"");
  r.Ended.clear();
  r.Blocks = 0;
  return r;
}

// Puts one header in front. The order of the records matters, since a later line replaces an
// earlier one with the same id.
std::string Journal(std::initializer_list<JournalRecord> lines) {
  std::string text(JournalHeader);
  for (const JournalRecord& line : lines) {
    text += JournalLine(line);
  }
  return text;
}

TEST(JournalFormat, EveryFieldComesBackAsWrittenOnOneLine) {
  JournalRecord r = Closed("1-1", "21436587A9CB0123456789AB", u"Сбой записи 1 ");
  r.FirmwareBefore = "F\"1,1";  // what a garbled version reply may hold
  const std::string line = JournalLine(r);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_THAT(line, HasSubstr("\"F\"\"1,1\""));
  EXPECT_THAT(line, HasSubstr("\"" + ToUtf8(u"Сбой записи 1 ") + "\""));

  const std::vector<JournalRecord> read = ReadJournal(std::string(JournalHeader) + line);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].FirmwareBefore, "F\"1,1");
  EXPECT_EQ(read[0].Result, ToUtf8(u"Сбой записи 1 "));
  EXPECT_EQ(read[0].Blocks, 6656);
  EXPECT_EQ(read[0].ImageSha256, r.ImageSha256);

  r.Result = "two\nlines";  // never a second line, whatever a field holds
  EXPECT_EQ(ReadJournal(JournalLine(r))[0].Result, "two?lines");
}

TEST(JournalFormat, ATornLastLineARepeatedHeaderAndNoiseArePassedOver) {
  std::string text = Journal({Open("1-1", "A"), Closed("1-1", "A", u"Прошивка успешно")});
  text += JournalHeader;  // a second copy that found no journal at the same moment
  text += "not a record\n";
  text += JournalLine(Open("2-1", "B"));
  const std::string torn = JournalLine(Closed("2-1", "B", u"Прошивка успешно"));
  // Half of the closing line is no record, so 2-1 stays open and B still counts as erased. Had the
  // fragment been accepted, B would look updated.
  text += torn.substr(0, torn.size() / 2);  // power lost mid-write

  const std::vector<JournalRecord> records = ReadJournal(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Result, ToUtf8(u"Прошивка успешно"));  // its later line stands
  EXPECT_FALSE(records[1].Finished());
  EXPECT_THAT(ErasedInstruments(text), ElementsAre(u"B"));
}

// The latest record of a serial decides: C was lost in 1-3 but completed in 1-4 and drops out,
// while A never closed and B closed with a failure.
TEST(JournalFormat, TheLatestRecordOfAnInstrumentSaysWhetherItIsLeftErased) {
  const Text lost = u"Дравик КР-29 отключен";
  const std::string text = Journal({
      Open("1-1", "A"),  // killed mid-update
      Open("1-2", "B"), Closed("1-2", "B", lost), Open("1-3", "C"), Closed("1-3", "C", lost),
      Open("1-4", "C"), Closed("1-4", "C", u"Прошивка успешно"),  // repaired later
      Open("1-5", "D"), Closed("1-5", "D", u"Прошивка успешно"), Open("1-6", ""),
      Closed("1-6", "", lost),  // no serial read: nobody to ask for
  });
  EXPECT_THAT(ErasedInstruments(text), ElementsAre(u"A", u"B"));
}

TEST(JournalFormat, TimesAreLocalWithTheirOffset) {
  EXPECT_EQ(Iso8601({2026, 12, 21, 23, 5, 9, 180}), "2026-12-21T23:05:09+03:00");
  EXPECT_EQ(Iso8601({2026, 1, 2, 3, 4, 5, -330}), "2026-01-02T03:04:05-05:30");
  EXPECT_EQ(Iso8601({2026, 7, 1, 0, 0, 0, 0}), "2026-07-01T00:00:00+00:00");
}

TEST(JournalFormat, TheTableShowsTheLastRecordsAndTheOpenOnes) {
  const std::vector<JournalRecord> records =
      ReadJournal(Journal({Closed("1-1", "A", u"Прошивка успешно"), Open("1-2", "B"),
                           Closed("1-3", "C", u"Сбой очистки")}));
  const std::string table = JournalTable(records, 2);
  // The limit of 2 leaves out the oldest of the three. The blanks around the letter match a serial
  // standing alone, not a letter inside a word.
  EXPECT_THAT(table, ::testing::Not(HasSubstr(" A ")));
  EXPECT_THAT(table, HasSubstr("not finished"));
  EXPECT_THAT(table, HasSubstr(ToUtf8(u"Сбой очистки")));
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);  // the head and two rows
}

// The journal of a running program, on its own: what it writes and what it says when it
// cannot. (The whole program's records are checked by the integrity suite.)
struct JournalOfAProgram : ::testing::Test {
  JournalOfAProgram() {
    S.MForm = &view;
    S.UpdateSerial = u"21436587A9CB0123456789AB";
    S.InstrumentVersion = u"F1.10";
    S.InstrumentState = 0x88;
    journal.Attach(S);
  }
  // Members are built in this order: the view needs the clock, and the journal needs the file and
  // the error stream.
  VirtualClock clock;
  FakeView view{clock};
  ProgramState S;
  FakeJournalFile file;
  std::ostringstream errors;
  UpdateJournal journal{file, errors};
};

TEST_F(JournalOfAProgram, OpensARecordThenClosesIt) {
  journal.Opened(S);
  ASSERT_EQ(ReadJournal(file.Text).size(), 1u);
  EXPECT_FALSE(ReadJournal(file.Text)[0].Finished());
  EXPECT_TRUE(file.Text.starts_with(JournalHeader));

  S.BlocksConfirmed = 17;
  journal.Closed(S, u"Сбой записи 1 ");
  const std::vector<JournalRecord> records = ReadJournal(file.Text);
  ASSERT_EQ(records.size(), 1u);
  const JournalRecord& r = records[0];
  EXPECT_EQ(r.Record, "4242-1");
  EXPECT_EQ(r.Started, "2026-12-21T10:00:00+03:00");
  // A second after the start although nothing here advances a clock: Closed() takes a time of its
  // own.
  EXPECT_EQ(r.Ended, "2026-12-21T10:00:01+03:00");
  EXPECT_EQ(r.Serial, "21436587A9CB0123456789AB");
  EXPECT_EQ(r.FirmwareBefore, "F1.10");
  EXPECT_EQ(r.StateBefore, "interrupted");
  EXPECT_EQ(r.ImageVersion, "F1.23");
  EXPECT_EQ(r.ImageSha256.size(), 64u);
  EXPECT_EQ(r.Blocks, 17);
  EXPECT_EQ(r.Result, ToUtf8(u"Сбой записи 1 "));
  EXPECT_FALSE(r.ProgramVersion.empty());
  // One record but two lines: closing appends instead of rewriting, so a program killed in between
  // leaves the open line behind.
  EXPECT_EQ(file.Appends, 2);
}

TEST_F(JournalOfAProgram, AnUnwritableJournalIsToldOnceAndTriedAgain) {
  file.Writable = false;
  // Four calls meet the unwritable file, yet the log and the error stream get one message each.
  for (int update = 0; update < 2; ++update) {
    journal.Opened(S);
    journal.Closed(S, u"Прошивка успешно");
  }
  EXPECT_THAT(view.Log, ElementsAre(u"Журнал обновлений не записывается"));
  EXPECT_EQ(errors.str(),
            "cannot write the update journal /state/kr29-flasher/journal.csv: Permission denied "
            "(updates go on without it)\n");

  file.Writable = true;
  journal.Opened(S);
  // The record opened now is there; the two updates before it left nothing and are not made up
  // for.
  EXPECT_EQ(ReadJournal(file.Text).size(), 1u);
}

TEST_F(JournalOfAProgram, ReadsBackTheInstrumentsLeftErased) {
  ProgramState next;
  FakeJournalFile earlier;
  earlier.Text =
      Journal({Open("7-1", "A"), Open("7-2", "B"), Closed("7-2", "B", u"Прошивка успешно")});
  UpdateJournal journal_of_next(earlier, errors);
  journal_of_next.Attach(next);
  // Attach reads the earlier journal: 7-1 never closed, so A is listed, while the success in 7-2
  // keeps B out.
  EXPECT_THAT(next.ErasedInstruments.Serials(), ElementsAre(u"A"));
  // The state holds the journal's address, so the journal must stay in place for as long as the
  // state uses it.
  EXPECT_EQ(next.Journal, &journal_of_next);
}

}  // namespace
}  // namespace kr29::testing
