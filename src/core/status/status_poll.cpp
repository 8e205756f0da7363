#include "status/status_poll.h"

#include <string>

#include "device/commands.h"
#include "device/exchange.h"
#include "ports/view.h"
#include "state/update_session.h"
#include "status/integer_text.h"
#include "status/poll_claim.h"
#include "status/reload_decision.h"

namespace kr29 {

namespace {

constexpr std::uint16_t kTrailerCell = 252;

Text Ascii(const std::string& s) {
  return Text(s.begin(), s.end());
}

// Raw battery reading to millivolts: raw x 1.0572434, truncated, in exact integer terms.
std::uint32_t BatteryMillivolts(std::uint16_t raw) {
  return static_cast<std::uint32_t>(std::uint64_t{raw} * 10572434u / 10000000u);
}

// The instrument stores each serial byte with its halves exchanged.
Text SerialText(const Report& reply) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Text text;
  for (std::size_t i = 1; i <= 12; ++i) {
    text += kHex[reply[i] & 0x0F];
    text += kHex[reply[i] >> 4];
  }
  return text;
}

Text VersionText(const Report& reply) {
  Text text;
  for (std::size_t i = 1; i <= 5; ++i) {
    text += static_cast<char16_t>(reply[i]);
  }
  return text;
}

const Text kLowBattery = u"Зарядите батарею";

// Reads what the poll shows up to the version. False when the tick ends early. `serial_read`
// tells whether this tick read the serial number.
bool ReadInstrument(ProgramState& S, View& view, std::uint8_t& state, bool& low_battery,
                    Text& version, bool& serial_read) {
  if (!ReadMemory(S, FirmwareStateCell, 1)) {
    return false;
  }
  state = S.InReport[kR1];
  S.InstrumentState = state;

  ExchangeCommand(S, CmdReadBattery, 0);
  const auto raw = static_cast<std::uint16_t>(S.InReport[kR1] << 8 | S.InReport[kR2]);
  const std::uint32_t millivolts = BatteryMillivolts(raw);
  S.BatteryMillivolts = millivolts;
  low_battery = millivolts < LowBatteryMillivolts;
  if (low_battery) {
    view.SetStatusText(kLowBattery);
  }
  view.SetBatteryText(Ascii(std::to_string(millivolts)) + u"мВ");

  S.OutReport[kP1] = 0x82;
  ExchangeCommand(S, CmdWriteNumber, 0);

  if (!S.SerialRead) {
    S.SerialRead = true;
    S.ReloadNeeded = false;
    const bool read = ExchangeCommand(S, CmdReadSerialNumber, 0);
    if (read && S.InReport[kStatusByte] == 1) {
      return false;
    }
    if (read) {
      serial_read = true;
      S.SerialDevice = S.CurrentDevice;
      S.InstrumentSerial = SerialText(S.InReport);
      view.SetSerialText(S.InstrumentSerial);
      view.SetUpdateEnabled(true);
    } else {
      view.SetSerialText(u"0000");
    }
  }

  S.OutReport[kP1] = S.OutReport[kP2] = S.OutReport[kP3] = 0xFF;
  ExchangeCommand(S, CmdReadVersion, 0);
  version = VersionText(S.InReport);
  S.InstrumentVersion = version.substr(0, version.find(u'\0'));
  return true;
}

}  // namespace

void Timer1Timer(ProgramState& S) {
  View& view = *S.MForm;
  S.PolledSinceFound = true;
  if (S.CurrentDevice == nullptr) {
    view.SetStatusText(u"Подключите устройство ");
    view.SetUpdateEnabled(false);
    return;
  }
  // This program's own update, if one runs, holds the claim already.
  const PollClaim claim = UpdateRunning(S) ? PollClaim{} : ClaimForPoll(*S.CurrentDevice);
  if (claim.HeldElsewhere) {
    view.SetStatusText(HeldByAnotherProgram);
    return;  // and the poll resumes by itself once the claim is free
  }
  view.SetStatusText(u"");
  view.SetTimerEnabled(TimerId::Timer2, false);
  view.SetTimerEnabled(TimerId::Timer3, false);

  std::uint8_t state = 0;
  bool low_battery = false;
  Text version;
  bool serial_read = false;
  try {
    if (!ReadInstrument(S, view, state, low_battery, version, serial_read)) {
      return;
    }
  } catch (...) {
    // Whatever the HID layer raised ends the tick quietly; what was shown stays.
    return;
  }

  if (serial_read) {
    DecideReload(S, state);
  }

  // Only whether the version's digits read as a number matters, not the number.
  // A low battery outranks the version line: an update started on it may die halfway, so the
  // warning must stay in sight for the whole tick.
  const Text number{version[1], version[3], version[4]};
  if (!TextToInteger(number)) {
    if (!low_battery) {
      view.SetStatusText(u"Перезагрузите прошивку");
    }
    return;
  }
  if (!low_battery) {
    const bool complete = state == FirmwareComplete && !S.ReloadNeeded;
    view.SetStatusText((complete ? u"Текущая версия прошивки " : u"Перезагрузите прошивку ") +
                       version);
  }
  ReadMemory(S, kTrailerCell, 2);
}

}  // namespace kr29
