#pragma once

#include <windows.h>

#include <cfgmgr32.h>

#include <functional>
#include <string>

namespace kr29 {

// What the walk reads of the system's device tree for a node: its parent (false at the
// root), its instance ID, and its location information.
struct DeviceTree {
  std::function<bool(DEVINST node, DEVINST& parent)> Parent;
  std::function<std::wstring(DEVINST node)> InstanceId;
  std::function<std::wstring(DEVINST node)> LocationInformation;
};

// The USB port a HID device node sits on: the location information of the USB device it
// belongs to (its nearest ancestor whose ID begins "USB\" and names no interface of a
// composite device), for instance "Port_#0002.Hub_#0003". Empty for a device on no USB.
std::string UsbPortLocation(DEVINST node, const DeviceTree& tree);
// The system's own tree, through the configuration manager.
const DeviceTree& SystemDeviceTree();

}  // namespace kr29
