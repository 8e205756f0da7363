/*
 * Drives whole firmware updates through a simulated program and instrument, and checks the reports
 * sent, the flash, the log, the progress bar and the message boxes. An update erases the flash,
 * sends the image in 16-byte blocks on Timer2 ticks, then writes 1 into the state cell on a Timer3
 * tick and gives control back to the poll on Timer1. Faults are injected through the instrument or
 * the BeforeSend, AlterReply and FailReadsOfCommand hooks, which must be set before the run.
 * RunUpdate also returns true for an update that stopped early, so the outcome has to be read from
 * the log, the boxes and the flash.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "device/commands.h"
#include "image/firmware_image.h"
#include "tests/support/sim_program/golden_trace.h"
#include "tests/support/sim_program/sim_program.h"
#include "update/update.h"

namespace {

using kr29::FirmwareImage;
using kr29::Report;
using kr29::Text;
using kr29::TimerId;
using kr29::testing::Parameters;
using kr29::testing::SimProgram;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// 6656 blocks of 16 bytes make 106496 (0x1A000) bytes, which fill the flash from 0x6000 up to
// 0x1FFFF.
constexpr int kBlocks = 6656;
const Text kConnected = u"Дравик КР-29 подключен";
const Text kStopped = u"Обновление прервано: прибор нужно прошить заново";
const std::vector<std::uint8_t> kImage(FirmwareImage.begin(), FirmwareImage.end());

std::vector<std::uint8_t> Data(const Report& report) {
  return {report.begin() + kr29::kD0, report.begin() + kr29::kD0 + 16};
}
// Takes an offset into the image, not a flash address: offset 0 belongs at 0x6000. There is no
// bounds check, so the offset may be at most the image size less 16.
std::vector<std::uint8_t> ImageBlock(std::size_t offset) {
  return {kImage.begin() + static_cast<long>(offset),
          kImage.begin() + static_cast<long>(offset + 16)};
}
// The address travels high byte first: 0x01, 0xFF, 0xF0 is 0x1FFF0. The bytes widen to int before
// the shift, so nothing is lost.
std::int32_t Address(const Report& report) {
  return report[kr29::kP1] << 16 | report[kr29::kP2] << 8 | report[kr29::kP3];
}
// Gives sent.size() when the command was not sent, so check for its presence before using the
// result as an index.
std::size_t IndexOfFirst(const std::vector<Report>& sent, std::uint8_t command) {
  return static_cast<std::size_t>(
      std::find_if(sent.begin(), sent.end(),
                   [command](const Report& r) { return r[kr29::kCommandByte] == command; }) -
      sent.begin());
}
// The memory writes of value `value` into the state cell.
std::size_t StateMarks(const SimProgram& p, std::uint8_t value) {
  // Repeats of one write count separately, as this looks at reports sent and not at writes
  // confirmed.
  const auto writes = p.Sent(kr29::CmdWriteMemory);
  return static_cast<std::size_t>(
      std::count_if(writes.begin(), writes.end(), [value](const Report& r) {
        return Parameters(r) == std::vector<std::uint8_t>{0x0A, 0x00, 0xFE, 0x01} &&
               r[kr29::kD0] == value;
      }));
}

TEST(BlockTransfer, FullUpdateWritesTheImageAndMarksItComplete) {
  SimProgram p;
  ASSERT_TRUE(p.RunUpdate());

  const std::vector<Report> blocks = p.Sent(kr29::CmdWriteBlock);
  ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kBlocks));
  // The checks in this loop are fatal, so a shifted transfer reports its first wrong block and not
  // thousands of them.
  for (int k = 0; k < kBlocks; ++k) {
    ASSERT_EQ(Address(blocks[k]), 0x6000 + 16 * k) << "block " << k;
    ASSERT_EQ(blocks[k][kr29::kP4], 0x20) << "block " << k;
    ASSERT_EQ(Data(blocks[k]), ImageBlock(16 * static_cast<std::size_t>(k))) << "block " << k;
  }
  EXPECT_THAT(Parameters(blocks.front()), ElementsAre(0x00, 0x60, 0x00, 0x20));
  // Block (0x10000 - 0x6000) / 16 = 2560 is the first whose address needs the top byte. It catches
  // a carry lost between the address bytes.
  EXPECT_THAT(Parameters(blocks[(0x10000 - 0x6000) / 16]), ElementsAre(0x01, 0x00, 0x00, 0x20));
  EXPECT_EQ(Data(blocks[(0x10000 - 0x6000) / 16]), ImageBlock(0xA000));
  EXPECT_THAT(Parameters(blocks.back()), ElementsAre(0x01, 0xFF, 0xF0, 0x20));
  EXPECT_EQ(Data(blocks.back()), ImageBlock(0x1A000 - 16));

  // After the last block: one memory write of 1 into the state cell, and from the first
  // block on every command carries the block marker.
  const std::vector<Report> sent = p.Sent();
  const std::size_t first = IndexOfFirst(sent, kr29::CmdWriteBlock);
  std::size_t last = sent.size();
  // Walks back from the end, leaving last just past the final block. The loop ends because the
  // block count was asserted above.
  while (sent[last - 1][kr29::kCommandByte] != kr29::CmdWriteBlock) {
    --last;
  }
  ASSERT_EQ(sent.size(), last + 1);
  EXPECT_EQ(sent[last][kr29::kCommandByte], kr29::CmdWriteMemory);
  EXPECT_THAT(Parameters(sent[last]), ElementsAre(0x0A, 0x00, 0xFE, 0x01));
  EXPECT_EQ(sent[last][kr29::kD0], 1);
  for (std::size_t i = first; i < sent.size(); ++i) {
    ASSERT_EQ(sent[i][kr29::kBlockMarker], 0x22) << "report " << i;
  }
  // One tick for each block, and one more that finds no block left and hands over to Timer3.
  EXPECT_EQ(p.View.Timers.Ticks(TimerId::Timer2), kBlocks + 1);
  EXPECT_EQ(p.View.Timers.Ticks(TimerId::Timer3), 1);

  EXPECT_EQ(p.View.ProgressMax, 106496);
  EXPECT_EQ(p.View.ProgressPosition, 106496);
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", u"Прошивка успешно"));
  EXPECT_TRUE(p.View.MessageBoxes.empty());
  EXPECT_EQ(p.Instrument.Flash(), kImage);
  EXPECT_EQ(p.Instrument.Memory(kr29::FirmwareStateCell), 1);
  EXPECT_TRUE(p.Instrument.UpdateCompleted());

  // The poll is back; until it has read the serial number again the button stays off.
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(p.View.UpdateEnabled);
  EXPECT_EQ(p.View.Status, u"Обновление прошивки");
  // Cleared so that the marker check below sees just the poll's reports. The poll does not write
  // that byte, so it still carries 0x22 from the transfer.
  p.Instrument.ClearTrace();
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.23");
  for (const Report& report : p.Sent()) {
    EXPECT_EQ(report[kr29::kBlockMarker], 0x22);
  }
}

// One block outstanding, at the system's pace: each block goes out a full 10 ms tick after
// the reply to the one before (plus the link's own time for the send), and the mark a
// block tick and a completion tick after the last reply.
TEST(BlockTransfer, BlocksGoOutAtTheSystemsPace) {
  constexpr std::int64_t kLatencyUs = 1'000;
  SimProgram p;
  p.Instrument.SetLatency(kLatencyUs / 1'000);
  ASSERT_TRUE(p.RunUpdate());

  const std::vector<kr29::TransferRecord> trace = p.Instrument.Trace();
  std::int64_t reply_us = -1;
  int blocks = 0;
  // Stops one short of the end because the record after a send is read as its reply.
  for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
    const kr29::TransferRecord& record = trace[i];
    const std::uint8_t command = record.Bytes[kr29::kCommandByte];
    // Until all blocks are counted, other commands are skipped; after that the next send of any
    // kind is taken, so a stray report before the mark would fail the command check.
    if (record.Direction != kr29::TransferRecord::Op::Set ||
        (command != kr29::CmdWriteBlock && blocks < kBlocks)) {
      continue;
    }
    if (blocks > 0) {
      const std::int64_t wait = record.TimeMicroseconds - reply_us;
      // With the 1 ms latency, a block goes out 11,000 microseconds after the previous reply, and
      // the mark 21,000 after the last one.
      const std::int64_t ticks = blocks == kBlocks ? 2 : 1;
      ASSERT_EQ(wait, ticks * 10'000 + kLatencyUs) << "report after block " << blocks - 1;
    }
    if (blocks++ == kBlocks) {
      EXPECT_EQ(command, kr29::CmdWriteMemory);
      break;
    }
    reply_us = trace[i + 1].TimeMicroseconds;
  }
  // Also fails when the trace ends without a mark, since the count would then stay at 6656.
  EXPECT_EQ(blocks, kBlocks + 1);
}

TEST(BlockTransfer, SecondUpdateRightAfterACompletedOne) {
  SimProgram p;
  ASSERT_TRUE(p.RunUpdate());
  // A press has an effect only once the poll has enabled the button again, so the second update
  // waits for it.
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
  p.Instrument.ClearTrace();

  p.View.ClickUpdate();
  // Until its first block the bar shows the previous update's full range.
  EXPECT_EQ(p.View.ProgressPosition, 106496);
  ASSERT_TRUE(p.RunUntil([&p] { return !p.Sent(kr29::CmdWriteBlock).empty(); }, 100'000));
  EXPECT_EQ(p.View.ProgressPosition, 16);
  p.RunUntil([&p] { return !p.UpdateArmed(); });

  // One set of lines after two updates: the second run starts with an emptied log.
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", u"Прошивка успешно"));
  EXPECT_EQ(p.Sent(kr29::CmdEraseFlash).size(), 1u);
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), static_cast<std::size_t>(kBlocks));
  EXPECT_EQ(Address(p.Sent(kr29::CmdWriteBlock).front()), 0x6000);
  EXPECT_EQ(p.Instrument.Flash(), kImage);
  EXPECT_TRUE(p.Instrument.UpdateCompleted());
}

class ChecksumMismatch : public ::testing::TestWithParam<int> {};

// Block k is refused after its exchange, so it counts both as sent and in the progress, giving k +
// 1 for each. It is not sent again.
TEST_P(ChecksumMismatch, StopsWithOneBoxAndHandsBackToThePollForANewAttempt) {
  const int k = GetParam();
  SimProgram p;
  p.Instrument.WrongChecksumAtBlock(k);
  ASSERT_TRUE(p.RunUpdate());

  ASSERT_EQ(p.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(p.View.MessageBoxes[0].text, u"Сбой записи 1 ");
  EXPECT_EQ(p.View.MessageBoxes[0].title, u"");
  EXPECT_EQ(p.View.MessageBoxes[0].icon, kr29::MessageIcon::None);
  const std::vector<Report> sent = p.Sent();
  EXPECT_EQ(sent.back()[kr29::kCommandByte], kr29::CmdWriteBlock);
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), static_cast<std::size_t>(k + 1));
  EXPECT_EQ(p.View.ProgressPosition, 16 * (k + 1));
  // The state cell keeps the value of an unfinished update, which is why the poll below asks for
  // the firmware to be loaded again.
  EXPECT_EQ(p.Instrument.Memory(kr29::FirmwareStateCell), 0x88);
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", kStopped));

  // Still held: the poll shows what the instrument holds and offers the button again.
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  p.View.Timers.RunFor(600'000);
  EXPECT_EQ(p.View.Status, u"Перезагрузите прошивку F1.10");
  ASSERT_TRUE(p.View.UpdateEnabled);
  ASSERT_TRUE(p.RunUpdate());
  EXPECT_EQ(p.View.Log.back(), u"Прошивка успешно");
  EXPECT_EQ(p.Instrument.Flash(), kImage);
  EXPECT_TRUE(p.Instrument.UpdateCompleted());
}

// The first block, the first one at or above 0x10000, and the last one at 0x1FFF0.
INSTANTIATE_TEST_SUITE_P(Blocks, ChecksumMismatch, ::testing::Values(0, 2560, kBlocks - 1));

TEST(BlockTransfer, ChecksumIsLittleEndian) {
  SimProgram p;
  // The checksum with its two bytes swapped passes only where both bytes are equal.
  p.AlterReply = [](std::uint8_t command, std::span<std::uint8_t, kr29::kReportSize> reply) {
    if (command == kr29::CmdWriteBlock) {
      std::swap(reply[kr29::kR1], reply[kr29::kR2]);
    }
  };
  // Finds the block at which the swapped checksum must first fail. The search has no upper bound
  // and relies on the image having such a block.
  std::size_t firstUnequal = 0;
  for (;; ++firstUnequal) {
    const std::int32_t address = 0x6000 + 16 * static_cast<std::int32_t>(firstUnequal);
    // The checksum adds the three address bytes, the 0x20 and the 16 data bytes. It is at most
    // 4608 (0x1200), so two bytes hold it and sum >> 8 is the whole high byte.
    unsigned sum = (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF) + 0x20;
    for (std::uint8_t byte : ImageBlock(16 * firstUnequal)) {
      sum += byte;
    }
    if ((sum & 0xFF) != (sum >> 8)) {
      break;
    }
  }
  ASSERT_TRUE(p.RunUpdate());
  EXPECT_EQ(p.View.MessageBoxes.size(), 1u);
  // Blocks with equal halves, such as a sum of 0x0505, pass even when swapped; the first unequal
  // one is sent and ends the transfer.
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), firstUnequal + 1);
}

// The exchange's own verdict does not decide: a block whose echo never matched, but whose
// checksum does, counts as written.
TEST(BlockTransfer, MatchingChecksumCarriesOnAfterAFailedEcho) {
  SimProgram p;
  bool faulted = false;
  p.BeforeSend = [&p, &faulted](const Report& report) {
    if (!faulted && report[kr29::kCommandByte] == kr29::CmdWriteBlock &&
        Address(report) == 0x6100) {
      // Raised before the fault is set, so the repeats of this block do not set it again. Four
      // wrong echoes use up all four sends, which gives the three extra blocks counted below.
      faulted = true;
      p.Instrument.WrongEcho(4);
    }
  };
  ASSERT_TRUE(p.RunUpdate());
  ASSERT_EQ(p.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(p.View.MessageBoxes[0].text, u"Ошибка записи");
  EXPECT_THAT(p.View.Log, Contains(u"Повтор записи"));
  EXPECT_EQ(p.View.Log.back(), u"Прошивка успешно");
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), static_cast<std::size_t>(kBlocks + 3));
  EXPECT_EQ(p.Instrument.Flash(), kImage);
}

// A block whose reply never arrived is not judged on the reply before it, even when that
// reply happens to carry the block's checksum.
TEST(BlockTransfer, ABlockWithoutAReplyIsNotTakenOnAStaleChecksum) {
  SimProgram p;
  // The checksum of block 0, starting from its address 0x006000 and the 0x20.
  unsigned firstSum = 0x00 + 0x60 + 0x00 + 0x20;
  for (std::uint8_t byte : ImageBlock(0)) {
    firstSum += byte;
  }
  p.AlterReply = [firstSum](std::uint8_t command,
                            std::span<std::uint8_t, kr29::kReportSize> reply) {
    // The state cell is written just before block 0, so its reply is the one a stale read would
    // find. Low byte first, as the block check expects it.
    if (command == kr29::CmdWriteMemory) {
      reply[kr29::kR1] = static_cast<std::uint8_t>(firstSum);
      reply[kr29::kR2] = static_cast<std::uint8_t>(firstSum >> 8);
    }
  };
  p.FailReadsOfCommand = kr29::CmdWriteBlock;

  ASSERT_TRUE(p.RunUpdate());

  ASSERT_EQ(p.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(p.View.MessageBoxes[0].text, u"Сбой записи 1 ");
  // A failed read is not retried: the block goes out once and the update stops.
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), 1u);
  EXPECT_EQ(p.View.ProgressPosition, 16);
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", u"Сбой чтения",
                                      u"Ошибка протокола 68", kStopped));
}

// The instrument pulled out at block 2, as the wire sees it: two blocks, then a block whose
// sends and reads fail, and nothing after it.
TEST(BlockTransfer, UnplugAtABlockMatchesItsGoldenTrace) {
  SimProgram p;
  p.Instrument.UnplugAtBlock(2);
  ASSERT_TRUE(p.RunUpdate());

  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", u"Сбой чтения",
                                      u"Ошибка протокола 68", kStopped));
  // The program still holds the device here, so the exchange runs and fails with a box. A device
  // already dropped stops the update without one, as in InstrumentLost.
  ASSERT_EQ(p.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(p.View.MessageBoxes[0].text, u"Сбой записи 1 ");
  EXPECT_EQ(kr29::testing::CompareWithGolden(p.Instrument.Trace(),
                                             KR29_GOLDEN_DIR "/unplug_at_block_2.jsonl"),
            "");
}

class InstrumentLost : public ::testing::TestWithParam<int> {};

TEST_P(InstrumentLost, StopsSilentlyAndHandsBackToThePoll) {
  const int k = GetParam();
  SimProgram p;
  // Dropped while the report before block k is on its way; block k finds no device.
  p.BeforeSend = [&p, k](const Report& report) {
    // Block 0 has no block before it, so the state cell write serves as the trigger. For k = 1000
    // the trigger is block 999 at 0x9E70.
    const bool before = k == 0 ? report[kr29::kCommandByte] == kr29::CmdWriteMemory
                               : report[kr29::kCommandByte] == kr29::CmdWriteBlock &&
                                     Address(report) == 0x6000 + 16 * (k - 1);
    if (before) {
      p.DropDevice();
    }
  };
  ASSERT_TRUE(p.RunUpdate());

  EXPECT_TRUE(p.View.MessageBoxes.empty());
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", kStopped));
  // Block k finds no device and is neither sent nor counted in the progress: for k = 1000 the bar
  // stops at 16000.
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), static_cast<std::size_t>(k));
  EXPECT_EQ(p.View.ProgressPosition, 16 * k);
  EXPECT_EQ(p.View.ProgressMax, 106496);
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  p.View.Timers.RunFor(600'000);
  EXPECT_EQ(p.View.Status, u"Подключите устройство ");
  EXPECT_FALSE(p.View.UpdateEnabled);

  // Found again: the button comes back and a new press starts over from the erase.
  p.BeforeSend = nullptr;
  // The hook has to be gone by now, or the same report would drop the device again in the second
  // run.
  p.Reattach();
  ASSERT_TRUE(p.RunUpdate());
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", u"Прошивка успешно"));
  EXPECT_EQ(p.Instrument.Flash(), kImage);
}

INSTANTIATE_TEST_SUITE_P(Blocks, InstrumentLost, ::testing::Values(0, 1000));

// An error of any kind raised under a block's exchange stops the transfer silently.
TEST(BlockTransfer, AnyErrorRaisedUnderABlockStopsSilently) {
  SimProgram p;
  p.BeforeSend = [](const Report& report) {
    if (report[kr29::kCommandByte] == kr29::CmdWriteBlock && Address(report) == 0x6010) {
      throw std::runtime_error("HID layer fault");
    }
  };

  ASSERT_TRUE(p.RunUpdate());

  EXPECT_TRUE(p.View.MessageBoxes.empty());
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", kStopped));
  // The hook throws before the report is recorded, so block 1 at 0x6010 is missing from the list
  // and from the progress.
  EXPECT_EQ(p.Sent(kr29::CmdWriteBlock).size(), 1u);
  EXPECT_EQ(p.View.ProgressPosition, 16);
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
}

TEST(Completion, MarkNotConfirmedWritesNoSuccess) {
  SimProgram p;
  p.BeforeSend = [&p](const Report& report) {
    // The value 1 tells the completion mark from the earlier write to the same cell. The hook runs
    // before the report is recorded, so the count is 0 for the first send alone, and the repeats
    // do not set the fault again.
    if (report[kr29::kCommandByte] == kr29::CmdWriteMemory && report[kr29::kD0] == 1 &&
        StateMarks(p, 1) == 0) {
      p.Instrument.WrongEcho(4);
    }
  };
  ASSERT_TRUE(p.RunUpdate());

  EXPECT_THAT(p.View.Log, Not(Contains(u"Прошивка успешно")));
  EXPECT_THAT(p.View.Log, Contains(u"Повтор записи"));
  ASSERT_EQ(p.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(p.View.MessageBoxes[0].text, u"Ошибка записи");
  // The rest of the completion goes on: the poll is back, the button off.
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(p.View.Timers.IsEnabled(TimerId::Timer3));
  EXPECT_FALSE(p.View.UpdateEnabled);
}

TEST(Completion, InstrumentLostAtTheMarkWritesNoSuccess) {
  SimProgram p;
  p.BeforeSend = [&p](const Report& report) {
    // 0x20000 - 16 is the last block. It is still written, and the mark that follows finds no
    // device, so no mark goes out.
    if (report[kr29::kCommandByte] == kr29::CmdWriteBlock && Address(report) == 0x20000 - 16) {
      p.DropDevice();
    }
  };
  ASSERT_TRUE(p.RunUpdate());
  EXPECT_THAT(p.View.Log, ElementsAre(kConnected, u"Очистка успешно", kStopped));
  EXPECT_EQ(StateMarks(p, 1), 0u);
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(p.View.UpdateEnabled);
}

TEST(Completion, TicksInsideTheMarksMessageBoxDoNotCompleteTwice) {
  SimProgram p;
  p.BeforeSend = [&p](const Report& report) {
    if (report[kr29::kCommandByte] == kr29::CmdWriteMemory && report[kr29::kD0] == 1 &&
        StateMarks(p, 1) == 0) {
      p.Instrument.WrongEcho(4);
    }
  };
  int ticksInsideBox = 0;
  // Runs the timers while the box is open, as a modal box keeps handling timer messages. Timer3
  // therefore ticks again while its first tick is still inside the write.
  p.View.WhileMessageBoxOpen = [&p, &ticksInsideBox](std::size_t) {
    const int before = p.View.Timers.Ticks(TimerId::Timer3);
    p.View.Timers.RunFor(20'000);
    ticksInsideBox = p.View.Timers.Ticks(TimerId::Timer3) - before;
  };
  ASSERT_TRUE(p.RunUpdate());
  p.View.Timers.RunFor(20'000);

  // Shows that the nested ticks really happened; without them the checks below would prove
  // nothing.
  EXPECT_GT(ticksInsideBox, 0);
  EXPECT_EQ(p.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(StateMarks(p, 1), 4u);  // one verified write, sent four times
  EXPECT_THAT(p.View.Log, Not(Contains(u"Прошивка успешно")));
  EXPECT_FALSE(p.View.Timers.IsEnabled(TimerId::Timer3));
  // The flag is down again although the mark failed, so this run leaves no completion pending.
  EXPECT_FALSE(p.S.Completing);
}

}  // namespace
