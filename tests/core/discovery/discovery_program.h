#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "sim/backend/simulated_hid_attachment.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/program_state.h"
#include "tests/support/fake_view.h"
#include "tests/support/queued_ui_thread.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {

inline const Text kConnectLine = u"Дравик КР-29 подключен";
inline const Text kDisconnectLine = u"Дравик КР-29 отключен";
inline const Text kCaption = u"Прошивка версии F1.23 для дравик КР-29";
inline const Text kNoAccessLine =
    u"Нет доступа к устройству: установите правило udev 70-kr29.rules";
inline constexpr std::uint16_t kMouseVendor = 0x046D, kMouseProduct = 0xC077;
inline constexpr std::uint16_t kKeyboardVendor = 0x413C, kKeyboardProduct = 0x2113;

// A program with the window faked and the simulated system's HID devices attached. Plug
// devices, then Settle() to run the device passes that the plugging posted.
struct DiscoveryProgram {
  DiscoveryProgram() {
    S.MForm = &view;
    S.SystemClock = &clock;
    S.ModelText = u"start-up title";
    discovery = std::make_unique<SimulatedHidAttachment>(S, ui);
  }

  SimulatedHidBackend& Backend() { return discovery->Backend(); }
  HidDeviceController& Controller() { return discovery->Controller(); }
  void Settle() { ui.Drain(); }

  std::string PlugMouse() { return Backend().PlugDevice(kMouseVendor, kMouseProduct); }
  std::string PlugKeyboard() { return Backend().PlugDevice(kKeyboardVendor, kKeyboardProduct); }

  long LogCount(const Text& line) const {
    return std::count(view.Log.begin(), view.Log.end(), line);
  }
  long CallCount(const std::string& call) const {
    return std::count(view.Calls.begin(), view.Calls.end(), call);
  }
  // The listed object of a path: the plugged-in one if there is one.
  HidDevice* Listed(const std::string& path) {
    HidDevice* found = nullptr;
    for (HidDevice* device : Controller().Devices()) {
      if (device->Path() == path && (!found || device->IsPluggedIn())) {
        found = device;
      }
    }
    return found;
  }

  VirtualClock clock;
  FakeView view{clock};
  ProgramState S;
  QueuedUiThread ui;
  SimulatedInstrument instrument{clock};
  SimulatedInstrument second_instrument{clock};
  // Last: its read threads and handles go before everything they use.
  std::unique_ptr<SimulatedHidAttachment> discovery;
};

}  // namespace kr29::testing
