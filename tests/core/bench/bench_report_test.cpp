/*
 * Checks how bench rows and events become an exit code, terminal rows, JSON lines and plain log
 * lines. Tests build rows by hand, mostly from one fixture row, then pass them straight to the
 * summary and formatting functions, so no instrument or clock is involved and times arrive as
 * ready strings. JSON lines are compared as whole strings, which fixes key order and escaping as
 * well as values. Live rows are instead searched for fragments and measured in characters.
 */
#include "bench/bench_report.h"

#include <gtest/gtest.h>

namespace kr29 {
namespace {

// Port, serial, firmware and battery text reappear literally in the expected strings below, so
// changing one here means changing those too.
BenchRow Row(std::optional<SlotResult> result) {
  BenchRow row;
  row.Slot = 4;
  row.Port = "1-4.4";
  row.Serial = u"77665544332211009988AABB";
  row.Firmware = u"F1.10";
  row.Battery = u"3980мВ";
  row.Result = result;
  return row;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. A Cyrillic
// letter takes two bytes but adds one, so widths can be compared with terminal columns.
int Characters(const std::string& text) {
  int count = 0;
  for (const char byte : text) {
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

TEST(BenchReport, TheExitCodeSaysWhetherEveryInstrumentFoundWasWritten) {
  struct Case {
    std::vector<std::optional<SlotResult>> results;
    int exit_code;
  };
  // No rows, or only unselected ones, give 3. Once something is written, an unselected row does no
  // harm, but a failed result or a row still without one gives 1.
  const std::vector<Case> cases = {
      {{}, 3},
      {{SlotResult::NotSelected}, 3},
      {{SlotResult::Ok, SlotResult::Ok}, 0},
      {{SlotResult::Ok, SlotResult::NotSelected}, 0},
      {{SlotResult::Ok, SlotResult::NotConfirmed}, 1},
      {{SlotResult::Ok, SlotResult::LowBattery}, 1},
      {{SlotResult::Ok, std::nullopt}, 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<BenchRow> rows;
    for (const auto& result : cases[i].results) {
      rows.push_back(Row(result));
    }
    EXPECT_EQ(Summarize(rows).ExitCode, cases[i].exit_code) << "case " << i;
  }
}

// One instrument in several ports counts once, by the port it came into last.
TEST(BenchReport, AnInstrumentWrittenInAnotherPortAfterItsStopCountsOnce) {
  const auto row = [](int slot, const Text& serial, SlotResult result) {
    BenchRow r = Row(result);
    r.Slot = slot;
    r.Serial = serial;
    return r;
  };
  // A's failure in slot 1 is replaced by its success in slot 3, so three rows give two found, two
  // ok and none failed.
  const BenchSummary moved =
      Summarize({row(1, u"A", SlotResult::BlockFailed), row(2, u"B", SlotResult::Ok),
                 row(3, u"A", SlotResult::Ok)});
  EXPECT_EQ(moved.Found, 2);
  EXPECT_EQ(moved.Ok, 2);
  EXPECT_EQ(moved.Failed, 0);
  EXPECT_EQ(moved.ExitCode, 0);
  // With C in slot 3, nothing later replaces A's failure, so it stands and the exit code is 1.
  const BenchSummary stopped =
      Summarize({row(1, u"A", SlotResult::BlockFailed), row(2, u"B", SlotResult::Ok),
                 row(3, u"C", SlotResult::Ok)});
  EXPECT_EQ(stopped.Failed, 1);
  EXPECT_EQ(stopped.ExitCode, 1);
  // Written in one port, then stopped in the next: it must be written again.
  const BenchSummary undone =
      Summarize({row(1, u"A", SlotResult::Ok), row(2, u"A", SlotResult::BlockFailed)});
  EXPECT_EQ(undone.Found, 1);
  EXPECT_EQ(undone.Failed, 1);
  EXPECT_EQ(undone.ExitCode, 1);
}

// The time column: mm:ss since the write began, blank before any write.
TEST(BenchReport, TheRowsTimeIsMinutesAndSecondsSinceTheWriteBegan) {
  // Minutes don't roll over into hours: 6000 seconds is shown as 100:00. The leading space in each
  // expected string proves that no extra digit precedes the minutes.
  const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases = {
      {0, " 00:00"}, {73, " 01:13"}, {599, " 09:59"}, {6000, " 100:00"}};
  for (const auto& [seconds, shown] : cases) {
    BenchRow row = Row(std::nullopt);
    row.WriteSeconds = seconds;
    EXPECT_NE(LiveRow(row, 300).find(shown), std::string::npos) << LiveRow(row, 300);
  }
  // Searching for a bare colon works only while no other column of this row contains one.
  EXPECT_EQ(LiveRow(Row(std::nullopt), 300).find(':'), std::string::npos);
}

// A live row that wrapped would break the redraw that moves the cursor up by rows.
TEST(BenchReport, LiveRowsNeverReachTheTerminalsLastColumn) {
  BenchRow row = Row(SlotResult::BlockFailed);
  row.ResultText = u"Сбой записи 1 ";
  row.Blocks = 2063;
  // Width 1 leaves room for no characters at all, so the row must be empty there; the empty check
  // below also keeps back() from being called on an empty string.
  for (const int width : {1, 2, 40, 80}) {
    const std::string line = LiveRow(row, width);
    EXPECT_LE(Characters(line), width - 1) << width;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << width;  // no padding at its end
  }
  const std::string wide = LiveRow(row, 300);
  EXPECT_NE(wide.find("1-4.4"), std::string::npos);
  // 2063 of 6656 blocks is 30.99%, rounded down to 30%, with three of the ten bar cells filled.
  EXPECT_NE(wide.find("[###.......]  30%"), std::string::npos) << wide;
  EXPECT_NE(wide.find("ПРЕРВАНО"), std::string::npos) << wide;
  EXPECT_LE(Characters(HeaderRow(40)), 39);
}

TEST(BenchReport, JsonLinesCarryStableKeysAndEscapedTexts) {
  BenchRow row = Row(SlotResult::BlockFailed);
  row.Blocks = 2063;
  // The text comes from the event, trailing space included, since the row's own ResultText is
  // unset here. The time argument doesn't appear in an end line, unlike in begin and log lines.
  EXPECT_EQ(JsonLine({BenchEvent::Kind::End, 4, u"Сбой записи 1 ", "31403.4-1"}, row, "t"),
            "{\"type\":\"end\",\"port\":\"1-4.4\",\"serial\":\"77665544332211009988AABB\","
            "\"result\":\"block-failed\",\"text\":\"Сбой записи 1 \",\"blocks\":2063,"
            "\"needs_rewrite\":true,\"record\":\"31403.4-1\"}");
  EXPECT_EQ(JsonLine({BenchEvent::Kind::Begin, 4, {}, "31403.4-1"}, row, "t"),
            "{\"type\":\"begin\",\"port\":\"1-4.4\",\"serial\":\"77665544332211009988AABB\","
            "\"record\":\"31403.4-1\",\"time\":\"t\"}");
  // Refused before any erase: no record to name.
  EXPECT_EQ(JsonLine({BenchEvent::Kind::End, 4, u"Сбой записи 1 ", {}}, row, "t").find("record"),
            std::string::npos);
  EXPECT_EQ(
      JsonLine({BenchEvent::Kind::Log, 4, u"a\"b\\c\nd", {}}, row, "t"),
      "{\"type\":\"log\",\"port\":\"1-4.4\",\"text\":\"a\\\"b\\\\c\\u000ad\",\"time\":\"t\"}");
  BenchSummary summary;
  summary.Found = 8;
  summary.Ok = 6;
  summary.Failed = 1;
  summary.Skipped = 1;
  summary.ExitCode = 1;
  EXPECT_EQ(JsonSummary(summary),
            "{\"type\":\"summary\",\"found\":8,\"ok\":6,\"failed\":1,\"skipped\":1,\"exit\":1}");
}

// A listing's line is the found event's; the busy one, which the poll never read, says so.
TEST(BenchReport, AListedInstrumentHasTheFoundEventsKeys) {
  BenchRow read = Row(std::nullopt);
  read.Node = "\\\\?\\hid#vid_ff4d";
  read.FirmwareComplete = true;
  // The JSON number comes from this field, not from the battery text that the fixture row also
  // carries.
  read.BatteryMillivolts = 3980;
  const std::string found = JsonLine({BenchEvent::Kind::Found, 4, {}, {}}, read, "t");
  EXPECT_EQ(found,
            "{\"type\":\"found\",\"port\":\"1-4.4\",\"node\":\"\\\\\\\\?\\\\hid#vid_ff4d\","
            "\"serial\":\"77665544332211009988AABB\",\"firmware\":\"F1.10\",\"state\":\"complete\","
            "\"battery_mv\":3980}");
  EXPECT_EQ(JsonListed(read), found);

  // Serial, firmware and battery stay unset, and they must come out as null rather than be
  // dropped, so a reader finds the same keys in every listed line.
  BenchRow busy;
  busy.Port = "1-4.5";
  busy.Node = "/dev/hidraw5";
  busy.Result = SlotResult::Busy;
  EXPECT_EQ(JsonListed(busy),
            "{\"type\":\"found\",\"port\":\"1-4.5\",\"node\":\"/dev/hidraw5\",\"serial\":null,"
            "\"firmware\":null,\"state\":null,\"battery_mv\":null,\"result\":\"busy\"}");
}

TEST(BenchReport, PlainLinesSayEachEventOnceWithItsTimeAndPort) {
  BenchRow row = Row(std::nullopt);
  row.FirmwareComplete = true;
  EXPECT_EQ(PlainLine({BenchEvent::Kind::Found, 4, {}, {}}, row, "2026-12-21T22:49:51+03:00"),
            "2026-12-21T22:49:51+03:00 1-4.4 найден: 77665544332211009988AABB F1.10 (complete) "
            "3980мВ");
  // 666 of 6656 is just over 10%, shown as a whole percent beside the raw block counts.
  row.Blocks = 666;
  EXPECT_EQ(PlainLine({BenchEvent::Kind::Progress, 4, {}, {}}, row, "T"),
            "T 1-4.4 запись 10% (666/6656)");
  EXPECT_EQ(PlainLine({BenchEvent::Kind::Log, 4, u"Очистка успешно", {}}, row, "T"),
            "T 1-4.4 Очистка успешно");
}

}  // namespace
}  // namespace kr29
