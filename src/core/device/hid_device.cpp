/*
 * Wraps one backend path as a device whose transfer handle is opened on first use and then kept.
 * Length queries and transfers go through OpenFile, so CheckOut must come before them. Unplugging
 * is final for the object, since nothing sets plugged_in_ back to true.
 */
#include "device/hid_device.h"

#include <algorithm>
#include <utility>

namespace kr29 {

HidDevice::HidDevice(HidBackend& backend, HidDeviceInfo info)
    : backend_(backend), path_(std::move(info.Path)), attributes_{info.VendorID, info.ProductID} {}

HidCaps HidDevice::Caps() {
  if (!OpenFile()) {
    return {};
  }
  int length = connection_->FeatureReportLength();
  return {static_cast<std::uint16_t>(std::clamp(length, 0, 0xFFFF))};
}

bool HidDevice::OpenFile() {
  if (!plugged_in_ || !checked_out_) {
    return false;
  }
  if (!connection_) {
    // A failed open leaves connection_ null, so the next call tries again and the error of the
    // latest attempt can be read.
    connection_ = backend_.Open(path_, last_open_error_);
    if (connection_) {
      last_open_error_ = OpenError::None;
    }
  }
  return connection_ != nullptr;
}

bool HidDevice::SetFeature(Report& report, std::size_t /*size*/) {
  if (!OpenFile()) {
    return false;
  }
  return connection_->SendFeatureReport(report) == static_cast<int>(kReportSize);
}

bool HidDevice::GetFeature(Report& report, std::size_t /*size*/) {
  if (!OpenFile()) {
    return false;
  }
  // Reading into a copy keeps the caller's report intact when the transfer fails. A reply of 10
  // bytes replaces only bytes 0 to 9, so a status preset in byte 24 survives it.
  Report reply = report;
  int received = connection_->GetFeatureReport(reply);
  if (received <= 0) {
    return false;
  }
  std::copy_n(reply.begin(), std::min<std::size_t>(received, kReportSize), report.begin());
  return true;
}

std::unique_ptr<HidWriteLock> HidDevice::LockForWriting(WriteLockError& error) {
  if (!plugged_in_) {
    error = WriteLockError::Failed;
    return nullptr;
  }
  return backend_.LockForWriting(path_, error);
}

bool HidDevice::CheckOut() {
  if (!plugged_in_ || checked_out_) {
    return false;
  }
  checked_out_ = true;
  return true;
}

void HidDevice::MarkUnplugged() {
  plugged_in_ = false;
  connection_.reset();
}

}  // namespace kr29
