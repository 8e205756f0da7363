/*
 * Checks how one journal record is weighed into a verdict: mark the instrument, ask, or do
 * nothing. Each case pairs a record with an expected verdict and a current time, and WeighRecord
 * gets the record and the time together with this computer's name. The records start from the
 * shared samples and are then altered in what the case is about.
 */
#include <gtest/gtest.h>

#include <string>

#include "journal/journal_evidence.h"
#include "journal/journal_time.h"
#include "tests/core/journal/journal_lines.h"

namespace kr29::testing {
namespace {

const std::int64_t kAnHourLater = *UtcSeconds("2026-12-21T11:00:00+03:00");

JournalRecord Stopped(const Text& result = u"Сбой очистки") {
  JournalRecord r = Closed("1-1", "A", result);
  // An update stopped at its erase has no blocks written, so the 6656 from Closed() goes back to
  // 0.
  r.Blocks = 0;
  return r;
}

// The journal's latest line of an instrument that says complete, and what the poll does.
TEST(JournalEvidence, OnlyAFreshRecordOfAnEraseHereNeverMarkedHasTheInstrumentMarked) {
  struct Case {
    const char* name;
    JournalRecord latest;
    ReloadVerdict verdict;
    std::int64_t now = kAnHourLater;
  };
  JournalRecord marked = Stopped(u"Дравик КР-29 отключен");
  marked.Marked = "2026-12-21T10:00:02+03:00";
  JournalRecord remarked = Stopped();
  remarked.Event = EventRemarked;
  remarked.Marked = "2026-12-21T10:20:00+03:00";
  JournalRecord elsewhere = Stopped();
  elsewhere.Host = "office-pc";
  JournalRecord older_version = Stopped();
  // An empty host is what reading an older version's line yields, so it cannot be matched to this
  // computer.
  older_version.Host.clear();
  JournalRecord undated = Stopped();
  undated.Started = "yesterday";
  // Age runs from Started, 10:00:00, not from Ended: at 10:00:01 the next day it is 86401 s and
  // asks, while 86399 s still marks. A start ahead of the clock is tolerated by 60 s but not by
  // 3600 s.
  const Case cases[] = {
      {"an erase that failed here an hour ago", Stopped(), ReloadVerdict::Mark},
      {"the instrument lost before its mark", Stopped(u"Дравик КР-29 отключен"),
       ReloadVerdict::Mark},
      {"the mark not confirmed", Stopped(u"Ошибка записи"), ReloadVerdict::Mark},
      {"a completed update", Closed("1-1", "A", u"Прошивка успешно"), ReloadVerdict::None},
      {"stopped after its mark was confirmed", marked, ReloadVerdict::None},
      {"marked by a poll since", remarked, ReloadVerdict::None},
      {"never closed: killed before or during the erase", Open("1-1", "A"), ReloadVerdict::Ask},
      {"written on another computer", elsewhere, ReloadVerdict::Ask},
      {"written by an older version", older_version, ReloadVerdict::Ask},
      {"a day and a second old", Stopped(), ReloadVerdict::Ask,
       *UtcSeconds("2026-12-22T10:00:01+03:00")},
      {"just under a day old", Stopped(), ReloadVerdict::Mark,
       *UtcSeconds("2026-12-22T09:59:59+03:00")},
      {"dated ahead of this clock", Stopped(), ReloadVerdict::Ask,
       *UtcSeconds("2026-12-21T09:00:00+03:00")},
      {"a clock a minute behind another copy's", Stopped(), ReloadVerdict::Mark,
       *UtcSeconds("2026-12-21T09:59:00+03:00")},
      {"a date that cannot be read", undated, ReloadVerdict::Ask},
  };
  for (const Case& c : cases) {
    const ReloadWord word = WeighRecord(c.latest, "workshop-pc", c.now);
    EXPECT_EQ(word.Verdict, c.verdict) << c.name;
    // Only asking is said: the log tells why nothing was written.
    EXPECT_EQ(word.Why.empty(), c.verdict != ReloadVerdict::Ask) << c.name;
    if (c.verdict == ReloadVerdict::Ask) {
      // rfind from position 0 can match only there, which makes this a test of the opening words.
      EXPECT_EQ(word.Why.rfind(u"Прибор не помечен: по журналу его обновление ", 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace kr29::testing
