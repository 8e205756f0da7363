#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "device/commands.h"
#include "status/status_poll.h"
#include "tests/support/sim_program/golden_trace.h"
#include "tests/support/sim_program/sim_program.h"
#include "update/update.h"

namespace {

using kr29::Report;
using kr29::Text;
using kr29::TimerId;
using kr29::testing::Parameters;
using kr29::testing::SimProgram;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Text kConnected = u"Дравик КР-29 подключен";
const Text kStopped = u"Обновление прервано: прибор нужно прошить заново";

// A program whose poll has run once: the button is on, as before any real press.
struct Polled : SimProgram {
  Polled() {
    kr29::Timer1Timer(S);
    Instrument.ClearTrace();
    View.Log.push_back(u"earlier line");
    View.SetStatusText(u"Текущая версия прошивки F1.10");
  }
};

TEST(UpdateStart, ErasesMarksAndArmsTheTransfer) {
  Polled p;
  ASSERT_TRUE(p.View.UpdateEnabled);
  const Report left = p.S.OutReport;

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно"));
  EXPECT_EQ(p.View.Status, u"Обновление прошивки");
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer2));
  EXPECT_FALSE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(p.View.Timers.IsEnabled(TimerId::Timer3));
  EXPECT_FALSE(p.View.UpdateEnabled);
  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_EQ(p.S.FlashStart, 0x6000);
  EXPECT_EQ(p.S.FlashEnd, 0x20000);
  EXPECT_EQ(p.S.FlashAddress, 0x6000);
  EXPECT_EQ(p.Instrument.Memory(kr29::FirmwareStateCell), 0x88);
  // The progress bar waits for the first block.
  EXPECT_EQ(p.View.ProgressMax, 127);
  EXPECT_EQ(p.View.ProgressPosition, 0);

  const std::vector<Report> sent = p.Sent();
  ASSERT_EQ(sent.size(), 3u);
  // The option bits go out with everything the poll left; the erase sets P1 and P2 only.
  Report expected = left;
  expected[kr29::kCommandByte] = kr29::CmdReadOptionBits;
  EXPECT_EQ(sent[0], expected);
  EXPECT_EQ(sent[1][kr29::kCommandByte], kr29::CmdEraseFlash);
  EXPECT_THAT(Parameters(sent[1]), ElementsAre(0x0C, 0x34, 0xFC, 0x02));
  EXPECT_EQ(sent[2][kr29::kCommandByte], kr29::CmdWriteMemory);
  EXPECT_THAT(Parameters(sent[2]), ElementsAre(0x0A, 0x00, 0xFE, 0x01));
  EXPECT_EQ(sent[2][kr29::kD0], 0x88);
  EXPECT_EQ(p.Instrument.Flash(), std::vector<std::uint8_t>(0x1A000, 0xFF));
}

TEST(UpdateStart, WithoutWriteBitsTheButtonStaysAndNothingIsErased) {
  Polled p;
  p.Instrument.SetOptionBits(0x00);
  const auto flash = p.Instrument.Flash();

  p.View.ClickUpdate();
  p.View.Timers.RunFor(2'000'000);

  EXPECT_EQ(p.View.Log.front(), kConnected);
  EXPECT_EQ(p.View.Log.at(1), u"Биты записи не установлены");
  EXPECT_THAT(p.Sent(kr29::CmdEraseFlash), IsEmpty());
  EXPECT_THAT(p.Sent(kr29::CmdWriteMemory), IsEmpty());
  EXPECT_THAT(p.Sent(kr29::CmdWriteBlock), IsEmpty());
  EXPECT_EQ(p.Instrument.Flash(), flash);
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_TRUE(p.View.UpdateEnabled);
  EXPECT_FALSE(p.UpdateArmed());
}

// The instrument was told to erase: whatever its answer, it is left marked as under way, never
// as complete over a flash that may be erased, and the poll offers a new attempt.
void ExpectMarkedAndHandedBackToThePoll(Polled& p) {
  const std::vector<Report> writes = p.Sent(kr29::CmdWriteMemory);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][kr29::kD0], 0x88);
  EXPECT_THAT(p.Sent(kr29::CmdWriteBlock), IsEmpty());
  EXPECT_EQ(p.Instrument.Memory(kr29::FirmwareStateCell), 0x88);
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  p.View.Timers.RunFor(600'000);
  EXPECT_EQ(p.View.Status, u"Перезагрузите прошивку F1.10");
  EXPECT_TRUE(p.View.UpdateEnabled);
}

// The erase is judged by R1 and R2 of its own reply alone.
class EraseReplies : public ::testing::TestWithParam<std::pair<std::uint8_t, std::uint8_t>> {};

TEST_P(EraseReplies, AnythingButFFFFIsAFailedErase) {
  Polled p;
  p.AlterReply = [](std::uint8_t command, std::span<std::uint8_t, kr29::kReportSize> reply) {
    if (command == kr29::CmdEraseFlash) {
      reply[kr29::kR1] = GetParam().first;
      reply[kr29::kR2] = GetParam().second;
    }
  };

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Сбой очистки", kStopped));
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.10");
  ExpectMarkedAndHandedBackToThePoll(p);
}

INSTANTIATE_TEST_SUITE_P(Table, EraseReplies,
                         ::testing::Values(std::pair{0xFF, 0xFE}, std::pair{0xFE, 0xFF},
                                           std::pair{0x00, 0x00}),
                         [](const auto& info) {
                           char name[8];
                           std::snprintf(name, sizeof name, "R%02X%02X", info.param.first,
                                         info.param.second);
                           return std::string(name);
                         });

// An erase whose reply never arrived is a failed erase, even when the reply before it left
// FF FF where the erase's answer would stand; the erase may have run all the same.
TEST(UpdateStart, AnEraseThatWasNotAnsweredIsAFailedErase) {
  Polled p;
  p.AlterReply = [](std::uint8_t command, std::span<std::uint8_t, kr29::kReportSize> reply) {
    if (command == kr29::CmdReadOptionBits) {
      reply[kr29::kR1] = 0xFF;
      reply[kr29::kR2] = 0xFF;
    }
  };
  p.FailReadsOfCommand = kr29::CmdEraseFlash;

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Сбой чтения", u"Ошибка протокола 25",
                                      u"Сбой очистки", kStopped));
  ExpectMarkedAndHandedBackToThePoll(p);
}

// A real answer to the erase counts, whatever the exchange made of its statuses.
TEST(UpdateStart, AnEraseAnsweredAfterTwoBusyRepliesGoesOn) {
  Polled p;
  p.Instrument.SetStatusStyle(kr29::SimulatedInstrument::StatusStyle::CommandCode);
  p.BeforeSend = [&p](const Report& report) {
    if (report[kr29::kCommandByte] == kr29::CmdEraseFlash) {
      p.Instrument.AnswerBusy(2);
    }
  };

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"команда 25", u"Очистка успешно"));
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer2));
  EXPECT_EQ(p.Instrument.Memory(kr29::FirmwareStateCell), 0x88);
}

// Neither the option bits nor the erase may be judged on a reply to an earlier command.
TEST(UpdateStart, StepsWhoseReportNeverArrivedAreNotTakenOnAnEarlierReply) {
  Polled p;
  p.AlterReply = [](std::uint8_t command, std::span<std::uint8_t, kr29::kReportSize> reply) {
    if (command == kr29::CmdReadOptionBits) {
      reply[kr29::kR1] = reply[kr29::kR2] = 0xFF;
    }
  };
  bool failed = false;
  p.BeforeSend = [&p, &failed](const Report& report) {
    if (!failed && report[kr29::kCommandByte] == kr29::CmdEraseFlash) {
      failed = true;
      p.Instrument.FailNextSends(2);
    }
  };
  const std::vector<std::uint8_t> flash = p.Instrument.Flash();

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Сбой записи", u"Сбой очистки", kStopped));
  EXPECT_EQ(p.Instrument.Flash(), flash);
  ExpectMarkedAndHandedBackToThePoll(p);
}

TEST(UpdateStart, InstrumentGoneBeforeThePressLeavesThePollRunning) {
  Polled p;
  p.DropDevice();
  p.View.ClickUpdate();
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected));
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_TRUE(p.View.UpdateEnabled);
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.10");
  EXPECT_THAT(p.Sent(), IsEmpty());
}

// The instrument went away between the poll and the press: the claim on it fails for another
// reason than another program's, and the press says so instead of nothing.
TEST(UpdateStart, AWriteClaimThatFailsSaysSoAndSendsNothing) {
  Polled p;
  p.Instrument.Unplug();
  p.View.ClickUpdate();
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Не удалось занять прибор для записи"));
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_TRUE(p.View.UpdateEnabled);
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_THAT(p.Sent(), IsEmpty());
}

TEST(UpdateStart, InstrumentGoneAtTheEraseHandsBackToThePoll) {
  Polled p;
  p.BeforeSend = [&p](const Report& report) {
    if (report[kr29::kCommandByte] == kr29::CmdReadOptionBits) {
      p.DropDevice();
    }
  };

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected));
  EXPECT_THAT(p.Sent(kr29::CmdEraseFlash), IsEmpty());
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  p.View.Timers.RunFor(600'000);
  EXPECT_EQ(p.View.Status, u"Подключите устройство ");
  EXPECT_FALSE(p.View.UpdateEnabled);
}

// An error of any kind raised under the erase ends the press as a lost instrument does; the
// instrument, still attached, is marked as under way, since nobody knows whether it erased.
TEST(UpdateStart, AnyErrorRaisedAtTheEraseEndsThePressQuietly) {
  Polled p;
  p.BeforeSend = [](const Report& report) {
    if (report[kr29::kCommandByte] == kr29::CmdEraseFlash) {
      throw std::runtime_error("HID layer fault");
    }
  };

  EXPECT_NO_THROW(p.View.ClickUpdate());

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, kStopped));
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.10");
  ExpectMarkedAndHandedBackToThePoll(p);
}

// A press on a battery that the last poll read below 3600 mV asks first.
struct BatteryPress : SimProgram {
  explicit BatteryPress(std::uint16_t raw) {
    Instrument.SetBattery(raw);
    kr29::Timer1Timer(S);
    Instrument.ClearTrace();
    View.Log = {u"earlier line"};
  }
};

TEST(UpdateStart, NoToTheLowBatteryQuestionLeavesEverythingAsItWas) {
  BatteryPress p(3405);  // 3599 mV
  const Text status = p.View.Status;

  p.View.ClickUpdate();

  EXPECT_THAT(p.View.Questions,
              ElementsAre(u"Батарея разряжена: 3599 мВ. Обновление может прерваться, и прибор "
                          u"останется без прошивки. Продолжить?"));
  EXPECT_THAT(p.Sent(), IsEmpty());
  EXPECT_THAT(p.View.Log, ElementsAre(u"earlier line"));
  EXPECT_EQ(p.View.Status, status);
  EXPECT_TRUE(p.View.UpdateEnabled);
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(p.UpdateArmed());
}

struct BatteryCase {
  std::uint16_t raw;
  bool yes;
  bool asked;
};

class PressOnBattery : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(PressOnBattery, RunsTheUpdateOnAYesOrWithoutAQuestion) {
  BatteryPress p(GetParam().raw);
  p.View.AnswerYes = GetParam().yes;

  p.View.ClickUpdate();
  p.RunUntil([&p] { return !p.UpdateArmed(); });

  EXPECT_EQ(p.View.Questions.size(), GetParam().asked ? 1u : 0u);
  EXPECT_EQ(p.View.Log.back(), u"Прошивка успешно");
  EXPECT_EQ(p.Instrument.Memory(kr29::FirmwareStateCell), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PressOnBattery,
                         ::testing::Values(BatteryCase{3405, true, true},  // 3599 mV
                                           BatteryCase{0, true, true},
                                           BatteryCase{3406, false, false}));  // 3600 mV

}  // namespace

namespace {

// A press whose erase fails, after one poll tick, as the instrument sees it.
TEST(UpdateStart, EraseFailureMatchesItsGoldenTrace) {
  SimProgram p;
  p.Instrument.SetEraseFails(true);
  ASSERT_TRUE(p.RunUpdate());
  EXPECT_EQ(kr29::testing::CompareWithGolden(p.Instrument.Trace(),
                                             KR29_GOLDEN_DIR "/erase_failure.jsonl"),
            "");
}

}  // namespace
