#include "win32/usb_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kr29 {
namespace {

// A device tree of instance IDs, each node's parent the one before it, the root first.
struct FakeTree {
  explicit FakeTree(std::vector<std::wstring> ids) : ids_(std::move(ids)) {}
  DeviceTree Tree() const {
    return {[](DEVINST node, DEVINST& parent) {
              parent = node - 1;
              return node > 0;
            },
            [this](DEVINST node) { return ids_.at(node); },
            [this](DEVINST node) { return L"Port_#000" + std::to_wstring(node) + L".Hub_#0003"; }};
  }
  DEVINST Leaf() const { return static_cast<DEVINST>(ids_.size() - 1); }

 private:
  std::vector<std::wstring> ids_;
};

TEST(UsbPortLocation, IsTheLocationOfTheUsbDeviceTheHidNodeBelongsTo) {
  struct Case {
    std::vector<std::wstring> ids;
    std::string location;
  };
  const std::vector<Case> cases = {
      // A plain USB HID device: the HID node's parent.
      {{L"ROOT\\HUB", L"USB\\VID_FF4D&PID_F524\\5&1", L"HID\\VID_FF4D&PID_F524\\6&2"},
       "Port_#0001.Hub_#0003"},
      // A composite device: past its interface, to the device.
      {{L"ROOT\\HUB", L"USB\\VID_FF4D&PID_F524\\5&1", L"USB\\VID_FF4D&PID_F524&MI_00\\6&2",
        L"HID\\VID_FF4D&PID_F524&MI_00\\7&3"},
       "Port_#0001.Hub_#0003"},
      // On no USB at all (Bluetooth, a virtual device): none.
      {{L"ROOT\\BTH", L"BTHENUM\\{1124}\\8&4", L"HID\\{1124}\\9&5"}, ""},
  };
  for (const Case& c : cases) {
    const FakeTree tree(c.ids);
    EXPECT_EQ(UsbPortLocation(tree.Leaf(), tree.Tree()), c.location) << c.ids.back();
  }
}

}  // namespace
}  // namespace kr29
