#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "journal/journal_reading.h"
#include "journal/update_journal.h"
#include "tests/core/journal/journal_lines.h"
#include "tests/support/fake_journal_file.h"
#include "tests/support/fake_view.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {
namespace {

using ::testing::ElementsAre;

constexpr char kSerial[] = "21436587A9CB0123456789AB";

// The journal of a running program, on its own: what it writes, what it says when it cannot,
// and its word on an instrument. (The whole program's records are checked by the integrity
// suite.)
struct JournalOfAProgram : ::testing::Test {
  JournalOfAProgram() {
    S.MForm = &view;
    S.UpdateSerial = S.InstrumentSerial = u"21436587A9CB0123456789AB";
    S.InstrumentVersion = u"F1.10";
    S.InstrumentState = 0x88;
    S.BatteryMillivolts = 3912;
    journal.Attach(S);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    EachLine(file, [&](std::string_view line) {
      if (const auto r = ParseJournalLine(line)) {
        lines.push_back(r->Record + " " + r->Event);
      }
    });
    return lines;
  }
  JournalRecord Latest() {
    bool readable = false;
    return LatestRecordOf(file, kSerial, WholeJournal, readable).value();
  }
  VirtualClock clock;
  FakeView view{clock};
  ProgramState S;
  FakeJournalFile file;
  std::ostringstream errors;
  UpdateJournal journal{file, errors};
};

TEST_F(JournalOfAProgram, OpensARecordNotesTheMarkThenClosesIt) {
  journal.Opened(S);
  EXPECT_TRUE(file.Text.starts_with(JournalHeader));
  journal.Marked(S);
  S.BlocksConfirmed = 17;
  S.UpdateFaults = {u"Сбой чтения", u"Ошибка протокола 68"};
  journal.Closed(S, u"Сбой записи 1 ");
  EXPECT_THAT(Lines(), ElementsAre("4242-1 opened", "4242-1 marked", "4242-1 closed"));

  const JournalRecord r = Latest();
  EXPECT_EQ(r.Started, "2026-12-21T10:00:00+03:00");
  EXPECT_EQ(r.Marked, "2026-12-21T10:00:01+03:00");
  EXPECT_EQ(r.Ended, "2026-12-21T10:00:02+03:00");
  EXPECT_EQ(r.FirmwareBefore, "F1.10");
  EXPECT_EQ(r.StateBefore, "interrupted");
  EXPECT_EQ(r.BatteryMillivolts, "3912");
  EXPECT_EQ(r.ImageVersion, "F1.23");
  EXPECT_EQ(r.ImageSha256.size(), 64u);
  EXPECT_EQ(r.Blocks, 17);
  EXPECT_EQ(r.Result, ToUtf8(u"Сбой записи 1 "));
  EXPECT_EQ(r.Detail, ToUtf8(u"Сбой чтения; Ошибка протокола 68"));
  EXPECT_EQ(r.Host, "workshop-pc");
  EXPECT_FALSE(r.ProgramVersion.empty());

  S.BatteryMillivolts.reset();
  journal.Opened(S);
  EXPECT_EQ(Latest().Record, "4242-2");
  EXPECT_EQ(Latest().BatteryMillivolts, "");
}

// A stop has the instrument confirm 0x88 again: the record was marked already, before its
// blocks, and stays so.
TEST_F(JournalOfAProgram, ARecordIsMarkedOnce) {
  journal.Opened(S);
  journal.Marked(S);
  journal.Marked(S);
  journal.Closed(S, u"Прибор прислал отчёт во время обновления");
  EXPECT_THAT(Lines(), ElementsAre("4242-1 opened", "4242-1 marked", "4242-1 closed"));
  EXPECT_EQ(Latest().Marked, "2026-12-21T10:00:01+03:00");
}

const Text kNotWritten = u"Журнал обновлений не записывается: /state/kr29-flasher/journal.csv";

TEST_F(JournalOfAProgram, AnUnwritableJournalIsToldOnceAndTriedAgain) {
  file.Writable = false;
  for (int update = 0; update < 2; ++update) {
    journal.Opened(S);
    journal.Closed(S, u"Прошивка успешно");
  }
  EXPECT_THAT(view.Log, ElementsAre(kNotWritten));
  EXPECT_EQ(errors.str(),
            "cannot write the update journal /state/kr29-flasher/journal.csv: Permission denied "
            "(updates go on without it)\n");

  file.Writable = true;
  journal.Opened(S);
  EXPECT_EQ(Lines().size(), 1u);
}

// Said when the program starts, not first at an update's record.
TEST_F(JournalOfAProgram, AJournalUnwritableAtStartIsToldThere) {
  FakeJournalFile unwritable;
  unwritable.Writable = false;
  ProgramState next;
  next.MForm = &view;
  UpdateJournal journal_of_next(unwritable, errors);
  journal_of_next.Attach(next);
  EXPECT_THAT(view.Log, ElementsAre(kNotWritten));
  EXPECT_EQ(errors.str(),
            "cannot write the update journal /state/kr29-flasher/journal.csv: Permission denied "
            "(updates go on without it)\n");

  journal_of_next.Opened(next);
  EXPECT_EQ(view.Log.size(), 1u);
}

// The journal is read when the word is asked for, not before: a record that another copy
// wrote a moment ago counts.
TEST_F(JournalOfAProgram, ItsWordIsReadAfreshAndOwnRecordsAreKnownBetter) {
  EXPECT_EQ(journal.Weigh(S, false).Verdict, ReloadVerdict::None);
  EXPECT_EQ(journal.Weigh(S, true).Verdict, ReloadVerdict::Mark);  // this run's knowledge

  journal.Opened(S);  // this run's, its close lost
  EXPECT_EQ(journal.Weigh(S, true).Verdict, ReloadVerdict::Mark);
  EXPECT_EQ(journal.Weigh(S, false).Verdict, ReloadVerdict::None);

  file.Text += JournalLine(Closed("77-1", kSerial, u"Прошивка успешно"));  // another copy's
  EXPECT_EQ(journal.Weigh(S, true).Verdict, ReloadVerdict::None);
  file.Text += JournalLine(Open("77-2", kSerial));
  EXPECT_EQ(journal.Weigh(S, true).Verdict, ReloadVerdict::Ask);

  // Had marked: the poll's line goes to the record it went by.
  file.Text += JournalLine(Closed("77-2", kSerial, u"Сбой очистки"));
  EXPECT_EQ(journal.Weigh(S, false).Verdict, ReloadVerdict::Mark);
  journal.Remarked(S);
  EXPECT_EQ(Latest().Record, "77-2");
  EXPECT_EQ(Latest().Event, EventRemarked);
  EXPECT_FALSE(Latest().Marked.empty());
  EXPECT_EQ(journal.Weigh(S, false).Verdict, ReloadVerdict::None);

  file.Readable = false;
  EXPECT_EQ(journal.Weigh(S, true).Verdict, ReloadVerdict::Mark);
  EXPECT_EQ(journal.Weigh(S, false).Verdict, ReloadVerdict::None);
}

TEST_F(JournalOfAProgram, AnotherInstrumentsRecordIsNoWordOnThisOne) {
  file.Text = Journal({Closed("77-1", "21436587A9CB0123456789AC", u"Сбой очистки"),
                       Closed("77-2", "", u"Сбой очистки")});
  EXPECT_EQ(journal.Weigh(S, false).Verdict, ReloadVerdict::None);
}

}  // namespace
}  // namespace kr29::testing
