#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ports/hid_backend.h"

namespace kr29 {

struct HidCaps {
  std::uint16_t FeatureReportByteLength = 0;
};

struct HidAttributes {
  std::uint16_t VendorID = 0;
  std::uint16_t ProductID = 0;
};

// A device object of the HID controller: what the program holds as CurrentDevice.
// The controller creates and frees it; the program only refers to it.
class HidDevice {
 public:
  HidDevice(HidBackend& backend, HidDeviceInfo info);
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  const HidAttributes& Attributes() const { return attributes_; }
  const std::string& Path() const { return path_; }

  // The declared feature report length; 0 while no handle could be opened.
  HidCaps Caps();
  // Opens the transfer handle once the device is plugged in and checked out; keeps it.
  bool OpenFile();
  // Whole 25-byte reports go over the wire whatever the device declares, so a transfer
  // never reads or writes outside the program's buffers. `size` is accepted for the
  // caller's record only. False when the device is gone, not open or the transfer failed.
  bool SetFeature(Report& report, std::size_t size);
  // On success the reply is in `report`; a short reply fills only its first bytes and
  // leaves the rest as they were.
  bool GetFeature(Report& report, std::size_t size);

  // Claims the device for one writer (see HidWriteLock); nullptr with the reason when it
  // cannot be had, which includes a device that has gone.
  std::unique_ptr<HidWriteLock> LockForWriting(WriteLockError& error);

  bool CheckOut();
  bool IsCheckedOut() const { return checked_out_; }
  bool IsPluggedIn() const { return plugged_in_; }
  // The device has gone: handles are closed and every transfer fails from now on.
  void MarkUnplugged();
  OpenError LastOpenError() const { return last_open_error_; }
  // When the device last sent an input report, on the program's clock; none so far.
  std::optional<std::int64_t> LastInputReportUs() const { return last_input_report_us_; }
  void NoteInputReport(std::int64_t now_us) { last_input_report_us_ = now_us; }

 private:
  HidBackend& backend_;
  std::string path_;
  HidAttributes attributes_;
  std::unique_ptr<HidConnection> connection_;
  bool plugged_in_ = true;
  bool checked_out_ = false;
  OpenError last_open_error_ = OpenError::None;
  std::optional<std::int64_t> last_input_report_us_;
};

}  // namespace kr29
