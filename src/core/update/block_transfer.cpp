#include <cassert>

#include "device/commands.h"
#include "device/exchange.h"
#include "image/firmware_image.h"
#include "ports/view.h"
#include "state/update_session.h"
#include "update/update.h"
#include "update/update_ends.h"

namespace kr29 {

namespace {

constexpr std::uint8_t kBlockLength = 0x20;
constexpr std::uint8_t kBlockMarkerValue = 0x22;
constexpr std::size_t kBlockBytes = 16;

}  // namespace

void Timer2Timer(ProgramState& S) {
  View& view = *S.MForm;
  view.SetTimerEnabled(TimerId::Timer2, false);
  view.SetProgressMax(S.FlashEnd - S.FlashStart);
  // Blocks go only to the instrument this update erased: not to one found since, nor to the
  // same instrument found again as a new device.
  if (!HoldsUpdateInstrument(S)) {
    StopUpdate(S, InstrumentLost(S));
    return;
  }
  if (S.FlashAddress >= S.FlashEnd) {
    view.SetTimerEnabled(TimerId::Timer3, true);
    return;
  }

  Report& out = S.OutReport;
  const std::int32_t address = S.FlashAddress;
  out[kP1] = static_cast<std::uint8_t>(address >> 16);
  out[kP2] = static_cast<std::uint8_t>(address >> 8);
  out[kP3] = static_cast<std::uint8_t>(address);
  out[kP4] = kBlockLength;
  std::uint16_t blockSum = out[kP1] + out[kP2] + out[kP3] + out[kP4];
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    const auto offset = static_cast<std::size_t>(S.FlashAddress - S.FlashStart);
    assert(offset < FirmwareImage.size());
    const std::uint8_t byte = FirmwareImage[offset];
    out[kD0 + i] = byte;
    blockSum = static_cast<std::uint16_t>(blockSum + byte);
    ++S.FlashAddress;
  }
  out[kBlockMarker] = kBlockMarkerValue;
  // Should no reply to this block arrive, the previous one's checksum left in the buffer
  // must not pass for this block's.
  S.InReport[kR1] = static_cast<std::uint8_t>(~blockSum);
  S.InReport[kR2] = static_cast<std::uint8_t>(~blockSum >> 8);

  const std::uint32_t update = S.UpdatesBegun;
  try {
    ExchangeCommand(S, CmdWriteBlock, 1);
  } catch (...) {
    // The instrument is gone (or the HID layer failed): hand the window back to the poll (connect
    // prompt, and the button once the instrument is found again) instead of leaving it dead.
    StopUpdate(S, InstrumentLost(S));
    return;
  }
  // The update may have ended while the exchange's message box was open; the window is the
  // poll's again then, and this block is no longer anyone's business.
  if (!SameUpdateRunning(S, update)) {
    return;
  }
  view.SetProgressPosition(S.FlashAddress - S.FlashStart);

  // The instrument's checksum decides alone, whatever the data echo said.
  const auto returned = static_cast<std::uint16_t>(S.InReport[kR1] | S.InReport[kR2] << 8);
  if (returned == blockSum) {
    ++S.BlocksConfirmed;
    view.SetTimerEnabled(TimerId::Timer2, true);
    return;
  }
  view.ShowMessageBox(UpdateBlockFailed, u"", MessageIcon::None);
  if (SameUpdateRunning(S, update)) {
    StopUpdate(S, UpdateBlockFailed);
  }
}

void Timer3Timer(ProgramState& S) {
  if (S.Completing) {
    return;
  }
  View& view = *S.MForm;
  if (!HoldsUpdateInstrument(S)) {
    view.SetTimerEnabled(TimerId::Timer3, false);
    StopUpdate(S, InstrumentLost(S));
    return;
  }
  const std::uint32_t update = S.UpdatesBegun;
  S.Completing = true;
  const bool marked = WriteMemoryByteConfirmed(S, FirmwareStateCell, FirmwareComplete);
  S.Completing = false;
  // Ended while the write's message box was open: the window is the poll's already.
  if (!SameUpdateRunning(S, update)) {
    return;
  }
  // Success only when the instrument confirmed the mark; otherwise the exchange's own
  // report stands.
  EndUpdate(S, marked ? UpdateSucceeded : UpdateMarkFailed);
  view.SetTimerEnabled(TimerId::Timer1, true);
  view.SetTimerEnabled(TimerId::Timer3, false);
  if (marked) {
    view.AppendLog(UpdateSucceeded);
  }
  view.SetUpdateEnabled(false);
}

}  // namespace kr29
