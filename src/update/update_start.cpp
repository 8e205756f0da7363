#include "device/commands.h"
#include "device/exchange.h"
#include "image/firmware_image.h"
#include "ui/view.h"
#include "update/update.h"

namespace kr29 {

namespace {

constexpr std::uint8_t kWriteBitsSet = 0xE0;
// The erase range in the instrument's 0x800-byte pages: 0x6000 / 0x800 and
// (0x20000 - 0x6000) / 0x800.
constexpr std::uint8_t kErasePage = 0x0C;
constexpr std::uint8_t kErasePages = 0x40 - 0x0C;
constexpr std::uint8_t kFirmwareUpdating = 0x88;

}  // namespace

void B1Click(ProgramState& S) {
  View& view = *S.MForm;
  view.ClearLog();
  view.AppendLog(u"Дравик КР-" + S.ModelText + u" подключен");
  S.FlashStart = FirmwareFlashStart;
  S.FlashEnd = FirmwareFlashEnd;

  bool pollStopped = false;
  try {
    ExchangeCommand(S, CmdReadOptionBits, 0);
    if (S.InReport[kR4] != kWriteBitsSet) {
      // Erasing now would leave the instrument without firmware and no block to follow.
      view.AppendLog(u"Биты записи не установлены");
      return;
    }
    S.FlashAddress = S.FlashStart;
    view.SetTimerEnabled(TimerId::Timer1, false);
    pollStopped = true;
    view.SetTimerEnabled(TimerId::Timer3, false);
    view.SetUpdateEnabled(false);
    S.SerialRead = false;

    S.OutReport[kP1] = kErasePage;
    S.OutReport[kP2] = kErasePages;
    // A failed exchange may leave an earlier reply in InReport; only this erase's own
    // answer may let blocks go over the flash.
    const bool answered = ExchangeCommand(S, CmdEraseFlash, 0);
    if (!answered || S.InReport[kR1] != 0xFF || S.InReport[kR2] != 0xFF) {
      view.AppendLog(u"Сбой очистки");
      return;
    }
    view.AppendLog(u"Очистка успешно");
    WriteMemoryByte(S, FirmwareStateCell, kFirmwareUpdating);
    view.SetTimerEnabled(TimerId::Timer2, true);
  } catch (...) {
    // The instrument is gone (or the HID layer failed): give the window back to the poll, which
    // shows the connect prompt and re-enables the button once the instrument is found again.
    if (pollStopped) {
      view.SetTimerEnabled(TimerId::Timer1, true);
    }
    return;
  }
  view.SetStatusText(u"Обновление прошивки");
}

}  // namespace kr29
