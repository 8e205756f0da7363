#include "linux/usb_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/process_helpers.h"

namespace kr29 {
namespace {

namespace fs = std::filesystem;

// A sysfs of the test's own: hidraw nodes linked to their devices, as the kernel lays them out.
class FakeSysfs {
 public:
  // A hidraw node whose HID device sits below `usb_device` (a path under devices/), which
  // holds `busnum` and `devpath` unless they are empty; the HID device's uevent names `phys`.
  void AddNode(const std::string& node, const std::string& usb_device, const std::string& busnum,
               const std::string& devpath, const std::string& phys = "usb-0000:00:14.0-9/input0") {
    const fs::path device = root() / "devices" / usb_device;
    const fs::path hid =
        device / (fs::path(usb_device).filename().string() + ":1.0") / "0003:FF4D:F524.0001";
    fs::create_directories(hid);
    std::ofstream(hid / "uevent") << "DRIVER=hid-generic\nHID_PHYS=" << phys << "\n";
    if (!busnum.empty()) {
      std::ofstream(device / "busnum") << busnum << "\n";
      std::ofstream(device / "devpath") << devpath << "\n";
    }
    fs::create_directories(root() / "class" / "hidraw" / node);
    fs::create_directory_symlink(hid, root() / "class" / "hidraw" / node / "device");
  }
  std::string Root() const { return dir_.Path(); }

 private:
  fs::path root() const { return dir_.Path(); }
  testing::TempDir dir_;
};

TEST(UsbLocation, IsTheBusAndPortChainOfTheUsbDeviceAboveTheNode) {
  FakeSysfs sysfs;
  sysfs.AddNode("hidraw3", "pci0000:00/0000:00:14.0/usb1/1-4/1-4.2", "1", "4.2");
  sysfs.AddNode("hidraw5", "pci0000:00/0000:00:14.0/usb2/2-1", "2", "1");
  sysfs.AddNode("hidraw7", "platform/i8042/serio0", "", "", "");
  sysfs.AddNode("hidraw8", "virtual/misc/uhid", "", "", "kr29-uhid-2");
  EXPECT_EQ(UsbLocation("/dev/hidraw3", sysfs.Root()), "1-4.2");
  EXPECT_EQ(UsbLocation("/dev/hidraw5", sysfs.Root()), "2-1");
  // Beside a USB port the HID driver's phys string is not used; on no USB port it is the name.
  EXPECT_EQ(UsbLocation("/dev/hidraw8", sysfs.Root()), "kr29-uhid-2");
  // Not on USB, or no such node: no port.
  EXPECT_EQ(UsbLocation("/dev/hidraw7", sysfs.Root()), "");
  EXPECT_EQ(UsbLocation("/dev/hidraw9", sysfs.Root()), "");
}

}  // namespace
}  // namespace kr29
