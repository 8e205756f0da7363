#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/hid_backend.h"
#include "sim/instrument/simulated_instrument.h"

namespace kr29 {

// The HID devices of a simulated system: instruments, other HID devices (mice, keyboards,
// any vendor and product), and devices that are present but cannot be identified.
// Devices are listed in the order they were plugged in. Every plug and unplug, including
// an instrument that drops off by itself, is a device change.
//
// Commands and HidBackend calls may come from any thread, an instrument that drops off by
// itself included; the listener is told on the thread of the change, without the lock held.
// The handles it gives out may be read on other threads.
class SimulatedHidBackend : public HidBackend {
 public:
  SimulatedHidBackend();
  ~SimulatedHidBackend() override;
  SimulatedHidBackend(const SimulatedHidBackend&) = delete;
  SimulatedHidBackend& operator=(const SimulatedHidBackend&) = delete;

  // Each returns the new device's path; a device plugged in again gets a new one.
  // The instrument must outlive the backend's use of it; plugging it re-plugs it. `location`
  // is the port it goes into.
  std::string PlugInstrument(SimulatedInstrument& instrument,
                             const std::string& location = "sim-1");
  // A device with no feature reports of its own: its feature transfers fail.
  std::string PlugDevice(std::uint16_t vendor_id, std::uint16_t product_id);
  std::string PlugUnidentified();
  // Unknown paths are ignored.
  void Unplug(const std::string& path);
  // Opening the device fails with this error from now on (None: opens again).
  void RefuseOpen(const std::string& path, OpenError error);
  // Queues an input report on every handle open on the device now. False when no such
  // device is present.
  bool SendInputReport(const std::string& path, const std::vector<std::uint8_t>& report);

  std::vector<HidDeviceInfo> ListDevices() override;
  // How many times the devices were listed: once per device pass.
  int Listings() const;
  std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
  // An instrument's claim is the instrument's own, shared with every other backend it is
  // attached to; other devices cannot be claimed.
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                               WriteLockError& error) override;
  // One listener at a time, told after every plug and unplug.
  std::unique_ptr<DeviceChangeNotices> ListenForDeviceChanges(
      const std::function<void()>& on_change) override;

 private:
  class OtherDevice;
  class Listening;
  struct Entry {
    HidDeviceInfo info;
    SimulatedInstrument* instrument = nullptr;
    std::shared_ptr<OtherDevice> other;
    OpenError refuse = OpenError::None;
  };

  std::string Add(Entry entry);
  // With the lock held.
  Entry* Find(const std::string& path);
  // Forgets an instrument that has gone, however it went.
  void InstrumentGone(SimulatedInstrument& instrument);
  void Notify();

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int next_node_ = 0;
  std::function<void()> listener_;
  int listings_ = 0;
};

}  // namespace kr29
