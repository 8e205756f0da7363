#include "device/exchange.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "device/commands.h"
#include "device/hid_device.h"
#include "ports/clock.h"
#include "ports/view.h"
#include "state/update_session.h"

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

// The running update's record keeps the last few, as the fault's detail.
constexpr std::size_t kFaultsKept = 3;

// A fault the exchange rides out or gives up on: said in the log, and kept for the record.
void LogFault(ProgramState& S, const Text& line) {
  S.MForm->AppendLog(line);
  if (UpdateRunning(S)) {
    if (S.UpdateFaults.size() == kFaultsKept) {
      S.UpdateFaults.erase(S.UpdateFaults.begin());
    }
    S.UpdateFaults.push_back(line);
  }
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
  LogFault(S, u"Сбой чтения");
  if (!ok) {
    LogFault(S, u"Ошибка протокола " + number);
  }
  return ok;
}

// Reads the reply until its status says done, waiting out busy replies. False, with the
// fault logged, when the exchange must end without another pass.
bool AwaitReply(HidDevice& device, ProgramState& S, std::uint8_t command, const Text& number,
                std::uint8_t& attempts) {
  for (;;) {
    if (!ReadReply(device, S, number)) {
      return false;
    }
    const std::uint8_t status = S.InReport[kStatusByte];
    if (status <= 1) {
      return true;
    }
    Pause(S);
    ++attempts;
    if (attempts > 2) {
      LogFault(S, u"команда " + number);
      return false;
    }
    if (status == command) {
      S.InReport[kStatusByte] = 1;
      return true;
    }
    // Busy: the instrument has not finished; ask for the reply again without resending.
  }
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
    bool delivered = Send(device, S);
    if (!delivered) {
      Pause(S);
      delivered = Send(device, S);
    }
    const Report before = S.InReport;
    const bool replied = AwaitReply(device, S, command, number, attempts);
    const bool echoed = replied && (verify != 1 || EchoMatches(S));
    if (!delivered) {
      // The instrument never got this report: whatever was read answers an earlier command,
      // and none of it may be judged as this one's reply.
      std::copy(before.begin() + 1, before.begin() + kStatusByte, S.InReport.begin() + 1);
    }
    if (!replied) {
      return false;
    }
    if (!echoed) {
      LogFault(S, u"Сбой записи");
      LogFault(S, u"Повтор записи");
      ++attempts;
    } else if (!delivered) {
      LogFault(S, u"Сбой записи");
      return false;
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
