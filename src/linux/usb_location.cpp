#include "linux/usb_location.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace kr29 {

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// What the HID device's driver calls its place: for a device with no USB port (uhid,
// Bluetooth) the only name it has.
std::string HidPhys(const fs::path& hid_device) {
  std::ifstream uevent(hid_device / "uevent");
  constexpr std::string_view kKey = "HID_PHYS=";
  for (std::string line; std::getline(uevent, line);) {
    if (line.starts_with(kKey)) {
      return line.substr(kKey.size());
    }
  }
  return {};
}

}  // namespace

std::string UsbLocation(const std::string& node, const std::string& sysfs) {
  const std::string name = fs::path(node).filename().string();
  std::error_code error;
  // The HID device's own folder, under the USB interface, under the USB device.
  fs::path device = fs::canonical(fs::path(sysfs) / "class" / "hidraw" / name / "device", error);
  if (error) {
    return {};
  }
  const fs::path hid_device = device;
  for (; device.has_relative_path(); device = device.parent_path()) {
    if (fs::exists(device / "busnum", error) && fs::exists(device / "devpath", error)) {
      const std::string bus = FirstLine(device / "busnum");
      const std::string ports = FirstLine(device / "devpath");
      return bus.empty() || ports.empty() ? std::string() : bus + "-" + ports;
    }
  }
  return HidPhys(hid_device);
}

}  // namespace kr29
