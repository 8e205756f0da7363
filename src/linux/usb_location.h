#pragma once

#include <string>

namespace kr29 {

// The USB port a hidraw node's device is plugged into, as the kernel names it: bus number and
// port chain, for instance "1-4.2" for port 2 of the hub on port 4 of bus 1. The same for
// whatever device sits in that port. A device on no USB port is named by its HID driver's
// phys string; empty when it has none. `sysfs` is where sysfs is mounted.
std::string UsbLocation(const std::string& node, const std::string& sysfs = "/sys");

}  // namespace kr29
