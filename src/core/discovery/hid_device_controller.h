#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "discovery/input_report_reader.h"
#include "ports/hid_backend.h"
#include "ports/ui_thread.h"

namespace kr29 {

// Raised out of a device pass when a present device could not be built and no handler
// took care of it.
class DeviceCreateError : public std::runtime_error {
 public:
  explicit DeviceCreateError(const std::string& path)
      : std::runtime_error("HID device cannot be created: " + path) {}
};

// Finds, holds and loses HID devices for the program. It keeps one device object per
// present device, runs a device pass at start and at every device change in the system,
// and reports what it found through its events, always on the UI thread.
//
// A pass: removals from the last listed object to the first (a checked-out object stays
// listed, marked unplugged, and is reported removed again in every later pass), then
// arrivals in the system's order, then one OnDeviceChange when anything was reported,
// and always after the first pass.
//
// Every checked-out device that can be opened gets a read thread on a handle of its own;
// each input report is handed to the UI thread as OnDeviceData and the thread waits until
// the handler has returned. A device's reader is joined once its device has gone.
class HidDeviceController {
 public:
  // Events; bind them before Start().
  std::function<bool(HidDevice& HidDev, int Idx)> OnEnumerate;
  std::function<void(HidDevice& HidDev)> OnArrival;
  std::function<void(HidDevice& HidDev)> OnRemoval;
  std::function<void()> OnDeviceChange;
  // Both flags are false on entry. Handled false: the failure escapes the pass as
  // DeviceCreateError; Handled true: the device is skipped, or with RetryCreate true
  // listed again and built anew.
  std::function<void(bool& Handled, bool& RetryCreate)> OnDeviceCreateError;
  std::function<void(HidDevice& HidDev, std::span<const std::uint8_t> Data)> OnDeviceData;

  HidDeviceController(HidBackend& backend, UiThread& ui);
  HidDeviceController(const HidDeviceController&) = delete;
  HidDeviceController& operator=(const HidDeviceController&) = delete;
  // Stops and joins every read thread, then frees the device objects. A reader that is
  // handing over a report ends only when RunAndWait returns: outside a running event loop,
  // make the UI thread stop taking calls first.
  ~HidDeviceController();

  // Posts the first device pass, so that it runs once the event loop runs.
  void Start();
  // A device change in the system: runs a pass now, or right after the pass that is
  // running (a handler may be inside a message box's loop). UI thread only.
  void DeviceChanged();
  // Posts DeviceChanged() for a notification source that must not run a pass in the
  // middle of what it is doing. While one is posted and has not run, further notices add
  // nothing: that pass lists the devices after all of them. UI thread only; the posted call
  // is harmless after the controller is gone.
  void PostDeviceChanged();
  // Posts a pass that ends with OnDeviceChange even when it finds no change, so that the
  // program can find again a device it let go of. Coalesced as above.
  void PostRecheck();

  // Raises OnEnumerate for every plugged-in object in list order, checked out or not;
  // stops when a handler returns false. Returns the number of objects visited.
  int Enumerate();

  // The listed objects in list order, unplugged checked-out ones included.
  std::vector<HidDevice*> Devices() const;

 private:
  void RunPasses();
  void Pass();
  // The present devices that an object can be built for; a device that cannot be built
  // is skipped, listed again or makes the pass fail, as OnDeviceCreateError decides.
  std::vector<HidDeviceInfo> ListBuildable();
  bool IsPresent(const HidDevice& device, const std::vector<HidDeviceInfo>& present) const;
  bool IsListed(const HidDeviceInfo& info) const;
  // Gives every newly checked-out object its read thread.
  void StartReaders();
  // The device has gone: its reader is asked to end, or its slot freed when it has none.
  void StopReader(const HidDevice& device);
  // A reader's thread has stopped reading: joined now, its slot freed once the device is gone.
  void ReaderEnded(const HidDevice* device);

  HidBackend& backend_;
  UiThread& ui_;
  // Lets posted calls find out whether the controller still exists.
  std::shared_ptr<HidDeviceController*> self_;
  bool first_pass_ = true;
  bool in_pass_ = false;
  bool pass_pending_ = false;
  bool pass_posted_ = false;
  bool recheck_ = false;
  std::vector<std::unique_ptr<HidDevice>> devices_;
  // One entry per checked-out object that is present or whose reader is still ending; no
  // reader when it could not be opened or has ended.
  struct ReadSlot {
    HidDevice* device;
    std::unique_ptr<InputReportReader> reader;
  };
  std::vector<ReadSlot> readers_;
};

}  // namespace kr29
