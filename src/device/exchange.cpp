#include "device/exchange.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "device/clock.h"
#include "device/commands.h"
#include "device/hid_device.h"
#include "ui/view.h"

namespace kr29 {

namespace {

constexpr int kRetryPauseMs = 10;
// The attempt counter's value for a finished exchange; any value of 4 or more ends the loop.
constexpr std::uint8_t kSucceeded = 40;
constexpr std::uint8_t kGiveUpAfterMismatches = 4;
constexpr std::size_t kDataBytes = 16;

Text DecimalText(std::uint8_t value) {
  std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

void Pause(ProgramState& S) {
  S.SystemClock->Sleep(kRetryPauseMs);
}

bool Send(HidDevice& device, ProgramState& S) {
  return device.SetFeature(S.OutReport, device.Caps().FeatureReportByteLength);
}

bool Get(HidDevice& device, ProgramState& S, std::uint8_t preset) {
  S.InReport[kStatusByte] = preset;
  return device.GetFeature(S.InReport, device.Caps().FeatureReportByteLength);
}

// Up to three reads; the presets make a read that leaves the status byte untouched look busy.
bool ReadReply(HidDevice& device, ProgramState& S, const Text& number) {
  if (Get(device, S, 2)) {
    return true;
  }
  Pause(S);
  if (Get(device, S, 4)) {
    return true;
  }
  Pause(S);
  bool ok = Get(device, S, 3);
  S.MForm->AppendLog(u"Сбой чтения");
  if (!ok) {
    S.MForm->AppendLog(u"Ошибка протокола " + number);
  }
  return ok;
}

bool EchoMatches(const ProgramState& S) {
  auto out = S.OutReport.begin() + kD0;
  return std::equal(out, out + kDataBytes, S.InReport.begin() + kD0);
}

}  // namespace

bool ExchangeCommand(ProgramState& S, std::uint8_t command, std::uint8_t verify) {
  assert(S.MForm != nullptr && S.SystemClock != nullptr);
  std::uint8_t attempts = 0;
  const Text number = DecimalText(command);
  do {
    S.OutReport[0] = 0;
    S.OutReport[kCommandByte] = command;
    if (S.CurrentDevice == nullptr) {
      throw NoCurrentDeviceError();
    }
    HidDevice& device = *S.CurrentDevice;
    if (!Send(device, S)) {
      Pause(S);
      Send(device, S);
    }
    for (;;) {
      if (!ReadReply(device, S, number)) {
        return false;
      }
      const std::uint8_t status = S.InReport[kStatusByte];
      if (status <= 1) {
        break;
      }
      Pause(S);
      ++attempts;
      if (attempts > 2) {
        S.MForm->AppendLog(u"команда " + number);
        return false;
      }
      if (status == command) {
        S.InReport[kStatusByte] = 1;
        break;
      }
      // Busy: the instrument has not finished; ask for the reply again without resending.
    }
    if (verify == 1 && !EchoMatches(S)) {
      S.MForm->AppendLog(u"Сбой записи");
      S.MForm->AppendLog(u"Повтор записи");
      ++attempts;
    } else {
      attempts = kSucceeded;
    }
  } while (attempts < kGiveUpAfterMismatches);
  if (attempts == kGiveUpAfterMismatches) {
    // Other handlers may run while the box is open and reuse both reports: touch nothing after.
    S.MForm->ShowMessageBox(u"Ошибка записи", u"", MessageIcon::None);
    return false;
  }
  return true;
}

}  // namespace kr29
