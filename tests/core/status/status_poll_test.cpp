#include "status/status_poll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/commands.h"
#include "tests/support/sim_program/golden_trace.h"
#include "tests/support/sim_program/sim_program.h"

namespace {

using kr29::Report;
using kr29::Text;
using kr29::Timer1Timer;
using kr29::testing::Parameters;
using kr29::testing::SimProgram;
using kr29::testing::Utf8;
using ::testing::ElementsAre;

std::vector<int> Commands(const std::vector<Report>& sent) {
  std::vector<int> codes;
  for (const Report& report : sent) {
    codes.push_back(report[kr29::kCommandByte]);
  }
  return codes;
}

TEST(StatusPoll, WithoutInstrumentPromptsAndDisablesUpdate) {
  SimProgram p;
  Timer1Timer(p.S);  // shows battery and serial, enables the button
  ASSERT_TRUE(p.View.UpdateEnabled);
  const Text battery = p.View.Battery, serial = p.View.Serial;
  p.DropDevice();
  p.S.PolledSinceFound = false;
  p.Instrument.ClearTrace();

  Timer1Timer(p.S);

  EXPECT_EQ(p.View.Status, u"Подключите устройство ");
  EXPECT_FALSE(p.View.UpdateEnabled);
  EXPECT_TRUE(p.S.PolledSinceFound);
  EXPECT_EQ(p.View.Battery, battery);
  EXPECT_EQ(p.View.Serial, serial);
  EXPECT_TRUE(p.Instrument.Trace().empty());
}

// One complete tick, as the instrument sees it: the order of the commands and the
// parameter bytes each one carries, including those left over from the one before.
TEST(StatusPoll, CompleteTickOnTheWire) {
  SimProgram p;
  // Data bytes and the block marker are never written by the poll: they go out as left.
  for (std::size_t i = kr29::kD0; i <= kr29::kBlockMarker; ++i) {
    p.S.OutReport[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  p.S.OutReport[kr29::kP4] = 0x77;

  Timer1Timer(p.S);

  const std::vector<Report> sent = p.Sent();
  EXPECT_THAT(Commands(sent), ElementsAre(71, 45, 20, 9, 75, 71));
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_THAT(Parameters(sent[0]), ElementsAre(0x0A, 0x00, 0xFE, 0x01));
  EXPECT_THAT(Parameters(sent[1]), ElementsAre(0x0A, 0x00, 0xFE, 0x01));
  EXPECT_THAT(Parameters(sent[2]), ElementsAre(0x82, 0x00, 0xFE, 0x01));
  EXPECT_THAT(Parameters(sent[3]), ElementsAre(0x82, 0x00, 0xFE, 0x01));
  EXPECT_THAT(Parameters(sent[4]), ElementsAre(0xFF, 0xFF, 0xFF, 0x01));
  EXPECT_THAT(Parameters(sent[5]), ElementsAre(0x0A, 0x00, 0xFC, 0x02));
  for (const Report& report : sent) {
    for (std::size_t i = kr29::kD0; i <= kr29::kBlockMarker; ++i) {
      ASSERT_EQ(report[i], 0xA0 + i) << "byte " << i << " of command " << int{report[24]};
    }
  }
  EXPECT_TRUE(p.S.SerialRead);
  EXPECT_TRUE(p.View.UpdateEnabled);
  EXPECT_EQ(p.View.Serial, u"123456789ABC1032547698BA");
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.10");
  EXPECT_FALSE(p.View.Timers.IsEnabled(kr29::TimerId::Timer2));
  EXPECT_FALSE(p.View.Timers.IsEnabled(kr29::TimerId::Timer3));
  EXPECT_TRUE(p.View.Log.empty());

  // Later ticks skip the serial number and leave the button alone.
  p.Instrument.ClearTrace();
  p.View.SetUpdateEnabled(false);
  Timer1Timer(p.S);
  EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45, 20, 75, 71));
  EXPECT_FALSE(p.View.UpdateEnabled);
}

TEST(StatusPoll, TickStopsTheUpdateTimers) {
  SimProgram p;
  p.View.SetTimerEnabled(kr29::TimerId::Timer2, true);
  p.View.SetTimerEnabled(kr29::TimerId::Timer3, true);
  Timer1Timer(p.S);
  EXPECT_FALSE(p.View.Timers.IsEnabled(kr29::TimerId::Timer2));
  EXPECT_FALSE(p.View.Timers.IsEnabled(kr29::TimerId::Timer3));
}

struct BatteryCase {
  std::uint16_t raw;
  std::string text;
  bool warning;
};

void PrintTo(const BatteryCase& c, std::ostream* os) {
  *os << "raw " << c.raw;
}

class BatteryCases : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(BatteryCases, MillivoltsAndWarning) {
  const BatteryCase& c = GetParam();
  // A low battery outranks the version line, and changes nothing on the wire: the tick
  // still reads the version and the closing cells.
  {
    SimProgram p;
    p.Instrument.SetBattery(c.raw);
    Timer1Timer(p.S);
    EXPECT_EQ(Utf8(p.View.Battery), c.text);
    EXPECT_EQ(Utf8(p.View.Status),
              c.warning ? "Зарядите батарею" : "Текущая версия прошивки F1.10");
    EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45, 20, 9, 75, 71));
    EXPECT_TRUE(p.View.UpdateEnabled);
  }
  // It outranks an unreadable version too; that tick still ends without the closing read.
  {
    SimProgram p;
    p.Instrument.SetBattery(c.raw);
    p.Instrument.SetVersion(std::string(5, '\xFF'));
    Timer1Timer(p.S);
    EXPECT_EQ(Utf8(p.View.Status), c.warning ? "Зарядите батарею" : "Перезагрузите прошивку");
    EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45, 20, 9, 75));
  }
  // It stays when the tick ends before the version: here the device is lost after the
  // battery reading.
  {
    SimProgram p;
    p.Instrument.SetBattery(c.raw);
    p.BeforeSend = [&p](const Report& report) {
      if (report[kr29::kCommandByte] == kr29::CmdWriteNumber) {
        p.DropDevice();
      }
    };
    Timer1Timer(p.S);
    EXPECT_EQ(Utf8(p.View.Status), c.warning ? "Зарядите батарею" : "");
    EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45, 20));
    EXPECT_TRUE(p.View.Log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BatteryCases,
                         ::testing::Values(BatteryCase{0, "0мВ", true},
                                           BatteryCase{3405, "3599мВ", true},
                                           BatteryCase{3406, "3600мВ", false},
                                           BatteryCase{3785, "4001мВ", false},
                                           BatteryCase{65535, "69286мВ", false}));

// Whatever the HID layer raises ends the tick quietly, with what was shown so far.
TEST(StatusPoll, AnyErrorRaisedUnderTheExchangeEndsTheTickQuietly) {
  SimProgram p;
  p.Instrument.SetBattery(3000);
  p.BeforeSend = [](const Report& report) {
    if (report[kr29::kCommandByte] == kr29::CmdWriteNumber) {
      throw std::runtime_error("HID layer fault");
    }
  };

  EXPECT_NO_THROW(Timer1Timer(p.S));

  EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45));
  EXPECT_EQ(p.View.Status, u"Зарядите батарею");
  EXPECT_EQ(Utf8(p.View.Battery), "3171мВ");
  EXPECT_TRUE(p.View.Log.empty());
  EXPECT_TRUE(p.View.MessageBoxes.empty());
}

TEST(StatusPoll, SerialTextSwapsEachBytesHalves) {
  SimProgram p;
  p.Instrument.SetSerialNumber({0x12, 0xAB, 0x00, 0xF0, 0x0F, 0x5A, 0, 0, 0, 0, 0, 0x99});
  Timer1Timer(p.S);
  EXPECT_EQ(p.View.Serial, u"21BA000FF0A5000000000099");
}

TEST(StatusPoll, SerialReplyWithStatusOneEndsTheTick) {
  SimProgram p;
  p.Instrument.SetStatusStyle(kr29::SimulatedInstrument::StatusStyle::One);
  p.Instrument.SetBattery(3000);
  p.View.SetSerialText(u"earlier");

  Timer1Timer(p.S);

  EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45, 20, 9));
  EXPECT_EQ(p.View.Serial, u"earlier");
  EXPECT_FALSE(p.View.UpdateEnabled);
  EXPECT_TRUE(p.S.SerialRead);
  EXPECT_EQ(p.View.Status, u"Зарядите батарею");

  // The serial number is not asked for again on this connection.
  p.Instrument.ClearTrace();
  Timer1Timer(p.S);
  EXPECT_THAT(Commands(p.Sent()), ElementsAre(71, 45, 20, 75, 71));
  EXPECT_FALSE(p.View.UpdateEnabled);
}

TEST(StatusPoll, FailedSerialReadShowsZerosAndLeavesTheButton) {
  SimProgram p;
  p.FailReadsOfCommand = kr29::CmdReadSerialNumber;
  Timer1Timer(p.S);
  EXPECT_EQ(p.View.Serial, u"0000");
  EXPECT_FALSE(p.View.UpdateEnabled);
  EXPECT_THAT(p.View.Log, ElementsAre(u"Сбой чтения", u"Ошибка протокола 9"));
  // The tick goes on to the version.
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.10");
  EXPECT_TRUE(p.S.SerialRead);
}

TEST(StatusPoll, FailedStateReadEndsTheTickWithAnEmptyStatus) {
  SimProgram p;
  p.View.SetStatusText(u"before");
  p.FailReadsOfCommand = kr29::CmdReadMemory;
  Timer1Timer(p.S);
  EXPECT_EQ(p.View.Status, u"");
  EXPECT_THAT(Commands(p.Sent()), ElementsAre(71));
  EXPECT_FALSE(p.S.SerialRead);
}

struct VersionCase {
  std::string name;
  std::string bytes;  // the five bytes the instrument reports
  std::uint8_t state;
  Text status;
  bool trailer;  // the closing read of cells 252..253 goes out
};

void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << c.name;
}

class VersionCases : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCases, StatusLine) {
  const VersionCase& c = GetParam();
  SimProgram p;
  p.Instrument.SetVersion(c.bytes);
  p.Instrument.SetMemory(kr29::FirmwareStateCell, c.state);
  Timer1Timer(p.S);
  EXPECT_EQ(p.View.Status, c.status) << Utf8(p.View.Status);
  EXPECT_EQ(Commands(p.Sent()).back(), c.trailer ? 71 : 75);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionCases,
    ::testing::Values(
        VersionCase{"Complete", "F1.23", 1, u"Текущая версия прошивки F1.23", true},
        VersionCase{"UpdateInterrupted", "F1.23", 0x88, u"Перезагрузите прошивку F1.23", true},
        VersionCase{"StateZero", "F1.23", 0, u"Перезагрузите прошивку F1.23", true},
        VersionCase{"AllFF", std::string(5, '\xFF'), 1, u"Перезагрузите прошивку", false},
        VersionCase{"AllZero", std::string(5, '\0'), 1, u"Перезагрузите прошивку", false},
        // The number text "12" then U+0000: it ends early and passes; the zero stays shown.
        VersionCase{"ZeroFifthByte", std::string("F1.2\0", 5), 1,
                    Text(u"Текущая версия прошивки F1.2\0", 29), true},
        VersionCase{"ZeroFifthByteAfterDot", std::string("F1..\0", 5), 1, u"Перезагрузите прошивку",
                    false},
        VersionCase{"LeadingBlank", "F .23", 1, u"Текущая версия прошивки F .23", true},
        VersionCase{"BlankAfterDigits", "F2.3 ", 1, u"Перезагрузите прошивку", false},
        VersionCase{"Hexadecimal", "F$.1F", 1, u"Текущая версия прошивки F$.1F", true},
        // A byte above 0x7F is the character of the same code, not a negative one.
        VersionCase{"HighByte",
                    "F1\xE9"
                    "23",
                    1, u"Текущая версия прошивки F1\u00E923", true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Everything on the wire in the first tick of a connection, times included.
TEST(StatusPoll, FirstTickMatchesItsGoldenTrace) {
  SimProgram p;
  Timer1Timer(p.S);
  EXPECT_EQ(kr29::testing::CompareWithGolden(p.Instrument.Trace(),
                                             KR29_GOLDEN_DIR "/first_poll_tick.jsonl"),
            "");
}

}  // namespace
