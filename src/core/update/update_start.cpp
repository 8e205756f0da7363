#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "device/commands.h"
#include "device/exchange.h"
#include "device/hid_device.h"
#include "image/firmware_image.h"
#include "ports/clock.h"
#include "ports/view.h"
#include "state/update_session.h"
#include "update/update.h"
#include "update/update_ends.h"

namespace kr29 {

namespace {

constexpr std::uint8_t kWriteBitsSet = 0xE0;
// The erase range in the instrument's 0x800-byte pages: 0x6000 / 0x800 and
// (0x20000 - 0x6000) / 0x800.
constexpr std::uint8_t kErasePage = 0x0C;
constexpr std::uint8_t kErasePages = 0x40 - 0x0C;
constexpr std::uint8_t kErased = 0xFF;
const Text kClaimFailed = u"Не удалось занять прибор для записи";
const Text kSendsInputReports = u"Прибор присылает отчёты: обновление не начато";

Text LowBatteryQuestion(std::uint32_t millivolts) {
  const std::string value = std::to_string(millivolts);
  return u"Батарея разряжена: " + Text(value.begin(), value.end()) +
         u" мВ. Обновление может прерваться, и прибор останется без прошивки. Продолжить?";
}

// An update cut short by a flat battery leaves the instrument without firmware: on the last
// poll's low reading only a clear yes goes on. False leaves everything as it was.
bool BatteryAllowsUpdate(ProgramState& S) {
  if (!S.BatteryMillivolts || *S.BatteryMillivolts >= LowBatteryMillivolts) {
    return true;
  }
  if (S.AskingBattery) {
    return false;  // pressed again while the question is open
  }
  S.AskingBattery = true;
  const bool yes = S.MForm->AskQuestion(LowBatteryQuestion(*S.BatteryMillivolts));
  S.AskingBattery = false;
  return yes;
}

// Whether the held instrument has sent an input report lately: its update would be stopped
// by the next one, after the erase.
bool SendsInputReports(const ProgramState& S) {
  if (S.CurrentDevice == nullptr) {
    return false;
  }
  const std::optional<std::int64_t> last = S.CurrentDevice->LastInputReportUs();
  return last && S.SystemClock->NowMicroseconds() - *last < InputReportQuietUs;
}

// One writer per instrument: another copy of the program may be writing this one. False, said
// in the log, when the claim cannot be had. With no instrument held there is nothing to claim:
// the first exchange finds it gone.
bool ClaimForWriting(ProgramState& S, std::unique_ptr<HidWriteLock>& lock) {
  if (S.CurrentDevice == nullptr) {
    return true;
  }
  WriteLockError error = WriteLockError::None;
  lock = S.CurrentDevice->LockForWriting(error);
  if (lock == nullptr) {
    S.MForm->AppendLog(error == WriteLockError::HeldElsewhere ? HeldByAnotherProgram
                                                              : kClaimFailed);
    return false;
  }
  return true;
}

// An update goes by the serial number of the instrument it erases: only the one whose serial
// number the poll read may be pressed for. With none held, the press fails at its first exchange.
bool HeldInstrumentKnown(const ProgramState& S) {
  return S.CurrentDevice == nullptr || S.CurrentDevice == S.SerialDevice;
}

}  // namespace

void B1Click(ProgramState& S) {
  View& view = *S.MForm;
  // Asked again after the battery question: a device pass inside it may hold another instrument.
  if (!HeldInstrumentKnown(S) || !BatteryAllowsUpdate(S) || !HeldInstrumentKnown(S)) {
    return;
  }
  view.ClearLog();
  view.AppendLog(u"Дравик КР-" + S.ModelText + u" подключен");
  S.FlashStart = FirmwareFlashStart;
  S.FlashEnd = FirmwareFlashEnd;

  if (SendsInputReports(S)) {
    view.AppendLog(kSendsInputReports);
    return;
  }
  // The claim comes first, so that a press that cannot have it sends nothing at all.
  std::unique_ptr<HidWriteLock> writeLock;
  if (!ClaimForWriting(S, writeLock)) {
    return;
  }

  bool pollStopped = false;
  try {
    // Each step is judged on its own reply only: the bytes it judges are preset to a "no" that
    // a reply to an earlier command, left in the buffer, cannot turn into a "yes".
    S.InReport[kR4] = static_cast<std::uint8_t>(~kWriteBitsSet);
    ExchangeCommand(S, CmdReadOptionBits, 0);
    if (S.InReport[kR4] != kWriteBitsSet) {
      // Erasing now would leave the instrument without firmware and no block to follow.
      view.AppendLog(WriteBitsNotSet);
      return;
    }
    S.FlashAddress = S.FlashStart;
    view.SetTimerEnabled(TimerId::Timer1, false);
    pollStopped = true;
    view.SetTimerEnabled(TimerId::Timer3, false);
    view.SetUpdateEnabled(false);
    S.SerialRead = false;
    BeginUpdate(S);
    if (UpdateRunning(S)) {
      S.UpdateWriteLock = std::move(writeLock);
    }

    S.OutReport[kP1] = kErasePage;
    S.OutReport[kP2] = kErasePages;
    S.InReport[kR1] = S.InReport[kR2] = static_cast<std::uint8_t>(~kErased);
    ExchangeCommand(S, CmdEraseFlash, 0);
    if (S.InReport[kR1] != kErased || S.InReport[kR2] != kErased) {
      view.AppendLog(UpdateEraseFailed);
      AbandonErasedUpdate(S, UpdateEraseFailed);
      return;
    }
    view.AppendLog(u"Очистка успешно");
    // Blocks go out only over a flash that is marked as under way: should the transfer stop
    // anywhere, the instrument then asks for a new update instead of booting half a firmware.
    const std::uint32_t update = S.UpdatesBegun;
    if (!WriteMemoryByteConfirmed(S, FirmwareStateCell, FirmwareUpdating)) {
      // Unless the update already ended while the write's message box was open.
      if (SameUpdateRunning(S, update)) {
        AbandonErasedUpdate(S, UpdateMarkFailed);
      }
      return;
    }
    UpdateMarked(S);
    view.SetTimerEnabled(TimerId::Timer2, true);
  } catch (...) {
    // The instrument is gone (or the HID layer failed). Before the erase the window is as it was;
    // after it, the poll takes over again.
    if (pollStopped) {
      AbandonErasedUpdate(S, InstrumentLost(S));
    }
    return;
  }
  view.SetStatusText(u"Обновление прошивки");
}

}  // namespace kr29
