/*
 * Climbs from a device node through its parents to the first whole USB device and reads that
 * node's location. The tree comes in as three functions, so the walk itself makes no system call.
 */
#include "win32/usb_location.h"

#include <array>

#include "win32/wide_text.h"

namespace kr29 {

namespace {

bool IsUsbDevice(const std::wstring& id) {
  // An interface of a composite device, such as USB\VID_1234&PID_5678&MI_00, is passed over, so
  // the walk goes on to the device above it.
  return id.starts_with(L"USB\\") && id.find(L"&MI_") == std::wstring::npos;
}

}  // namespace

std::string UsbPortLocation(DEVINST node, const DeviceTree& tree) {
  for (DEVINST parent = 0; tree.Parent(node, parent); node = parent) {
    if (IsUsbDevice(tree.InstanceId(parent))) {
      return ToUtf8(tree.LocationInformation(parent));
    }
  }
  return "";
}

const DeviceTree& SystemDeviceTree() {
  static const DeviceTree tree{
      [](DEVINST node, DEVINST& parent) { return CM_Get_Parent(&parent, node, 0) == CR_SUCCESS; },
      [](DEVINST node) {
        std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> id{};
        return CM_Get_Device_IDW(node, id.data(), static_cast<ULONG>(id.size()), 0) == CR_SUCCESS
                   ? std::wstring(id.data())
                   : std::wstring();
      },
      [](DEVINST node) {
        std::array<wchar_t, 256> location{};
        // Counted in bytes, 512 for these 256 characters; a longer location fails the call and
        // comes back empty.
        ULONG size = sizeof location;
        return CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_INFORMATION, nullptr,
                                                 location.data(), &size, 0) == CR_SUCCESS
                   ? std::wstring(location.data())
                   : std::wstring();
      }};
  return tree;
}

}  // namespace kr29
