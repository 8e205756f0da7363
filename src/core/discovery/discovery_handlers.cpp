#include "discovery/discovery_handlers.h"

#include "discovery/hid_device_controller.h"
#include "image/firmware_image.h"
#include "ports/clock.h"
#include "ports/view.h"
#include "state/update_session.h"
#include "update/update_ends.h"

namespace kr29 {

namespace {
const Text kInstrumentName = u"Дравик КР-";
const Text kNoAccess = u"Нет доступа к устройству: установите правило udev 70-kr29.rules";

bool IsInstrument(const HidDevice& device) {
  return device.Attributes().VendorID == kInstrumentVendorID &&
         device.Attributes().ProductID == kInstrumentProductID;
}

// While an update writes one instrument, it stays the one held: another instrument found
// meanwhile must not take its place and receive the rest of the image.
bool UpdateWritesAnother(const ProgramState& S, const HidDevice& device) {
  return UpdateRunning(S) && S.UpdateDevice != &device && S.UpdateDevice->IsPluggedIn();
}

// Enumerates the devices. When that ends at another device object than the one the poll read,
// what it read belongs to another instrument: an update of the one held now is offered only once
// the poll has read its serial number. (An enumeration meets every instrument on its way to the
// last one; only where it ends counts.)
void EnumerateInstruments(ProgramState& S) {
  S.HID->Enumerate();
  if (S.CurrentDevice == nullptr || S.SerialDevice == nullptr ||
      S.SerialDevice == S.CurrentDevice) {
    return;
  }
  S.SerialDevice = nullptr;
  S.InstrumentSerial.clear();
  S.InstrumentVersion.clear();
  S.InstrumentState = 0;
  S.BatteryMillivolts.reset();
  S.MForm->SetUpdateEnabled(false);
}
}  // namespace

bool HIDEnumerate(ProgramState& S, HidDevice& HidDev, int /*Idx*/) {
  S.SerialRead = false;
  if (IsInstrument(HidDev) && UpdateWritesAnother(S, HidDev)) {
    HidDev.CheckOut();
  } else if (IsInstrument(HidDev)) {
    const bool announcing = !S.Announced;
    if (announcing) {
      S.ModelText = u"29";
      S.MForm->SetWindowCaption(u"Прошивка версии " + ImageVersion + u" для дравик КР-" +
                                S.ModelText);
      S.MForm->AppendLog(kInstrumentName + S.ModelText + u" подключен");
    }
    S.Announced = true;
    S.PolledSinceFound = false;
    S.CurrentDevice = &HidDev;
    HidDev.CheckOut();
    // Without a udev rule a desktop user cannot open the node; say how to fix it once
    // per connection rather than leaving only the exchange's failure lines.
    if (announcing && !HidDev.OpenFile() && HidDev.LastOpenError() == OpenError::PermissionDenied) {
      S.MForm->AppendLog(kNoAccess);
    }
  }
  S.MForm->SetSerialText(u"");
  return true;
}

void HIDArrival(ProgramState& S, HidDevice& /*HidDev*/) {
  S.SerialRead = false;
  S.Announced = false;
  S.PolledSinceFound = false;
  if (S.CurrentDevice == nullptr) {
    EnumerateInstruments(S);
  }
}

void HIDRemoval(ProgramState& S, HidDevice& HidDev) {
  S.SerialRead = false;
  // Unplugging a mouse, or the repeated report of the instrument's old object, must not
  // cut an update short and leave the instrument half written; the loss of the instrument
  // under update ends it, whichever device is held by then.
  const bool updated = UpdateRunning(S) && S.UpdateDevice == &HidDev;
  if (S.CurrentDevice != &HidDev && !updated) {
    return;
  }
  if (S.PolledSinceFound) {
    S.MForm->AppendLog(InstrumentLost(S));
    S.PolledSinceFound = false;
  }
  S.MForm->SetTimerEnabled(TimerId::Timer1, true);
  S.MForm->SetTimerEnabled(TimerId::Timer3, false);
  S.MForm->SetTimerEnabled(TimerId::Timer2, false);
  S.MForm->SetProgressPosition(0);
  if (S.CurrentDevice == &HidDev) {
    S.CurrentDevice = nullptr;
  }
  if (updated) {
    EndUpdate(S, InstrumentLost(S));
  }
}

void HIDDeviceChange(ProgramState& S) {
  S.CurrentDevice = nullptr;
  EnumerateInstruments(S);
  S.SerialRead = false;
}

void HIDDeviceCreateError(ProgramState& S, bool& Handled, bool& /*RetryCreate*/) {
  S.SerialRead = false;
  Handled = true;
}

void HIDDeviceData(ProgramState& S, HidDevice& HidDev, std::span<const std::uint8_t> /*Data*/) {
  HidDev.NoteInputReport(S.SystemClock->NowMicroseconds());
  // Another instrument that merely sits attached has no say in the update of this one.
  if (UpdateRunning(S) && S.UpdateDevice != &HidDev) {
    return;
  }
  S.SerialRead = false;
  if (UpdateRunning(S)) {
    // The instrument under update speaks on its own: it may no longer be in the state its
    // erase left it in, so the update stops the way any stop does, marked as under way.
    S.MForm->SetTimerEnabled(TimerId::Timer3, false);
    S.MForm->SetTimerEnabled(TimerId::Timer2, false);
    S.MForm->SetProgressPosition(0);
    AbandonErasedUpdate(S, UpdateInputReport);
  }
  S.CurrentDevice = nullptr;
  // The instrument is most likely still attached: find it again now rather than at the next
  // device change in the system, so that the poll and the Update button come back at once.
  S.HID->PostRecheck();
}

void BindDiscoveryHandlers(HidDeviceController& controller, ProgramState& S) {
  controller.OnEnumerate = [&S](HidDevice& HidDev, int Idx) {
    return HIDEnumerate(S, HidDev, Idx);
  };
  controller.OnArrival = [&S](HidDevice& HidDev) { HIDArrival(S, HidDev); };
  controller.OnRemoval = [&S](HidDevice& HidDev) { HIDRemoval(S, HidDev); };
  controller.OnDeviceChange = [&S] { HIDDeviceChange(S); };
  controller.OnDeviceCreateError = [&S](bool& Handled, bool& RetryCreate) {
    HIDDeviceCreateError(S, Handled, RetryCreate);
  };
  controller.OnDeviceData = [&S](HidDevice& HidDev, std::span<const std::uint8_t> Data) {
    HIDDeviceData(S, HidDev, Data);
  };
  S.HID = &controller;
}

}  // namespace kr29
