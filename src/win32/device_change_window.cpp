/*
 * Registers a message-only window for HID interface notices and turns three kinds of
 * WM_DEVICECHANGE into calls of on_change_. The window carries a pointer to its object, through
 * which the static window procedure reaches the callback.
 */
#include "win32/device_change_window.h"

#include <dbt.h>
// MinGW's HID header declares C functions without saying so.
extern "C" {
#include <hidsdi.h>
}

#include <utility>

#include "win32/message_only_window.h"

namespace kr29 {
namespace {

constexpr wchar_t kWindowClass[] = L"KR29DeviceChange";

}  // namespace

DeviceChangeWindow::DeviceChangeWindow(std::function<void()> on_change)
    : on_change_(std::move(on_change)) {
  window_ = CreateMessageOnlyWindow(kWindowClass, WindowProc, this);

  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // This class limits the registered arrival and removal notices to HID interfaces.
  HidD_GetHidGuid(&filter.dbcc_classguid);
  registration_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

DeviceChangeWindow::~DeviceChangeWindow() {
  if (registration_ != nullptr) {
    UnregisterDeviceNotification(registration_);
  }
  // DestroyWindow still sends messages to WindowProc; with the pointer cleared first, none of them
  // reaches an object being destroyed.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK DeviceChangeWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  // Plugging in one device can bring several of these notices, so on_change_ may run more than
  // once for it.
  if (message == WM_DEVICECHANGE &&
      (wparam == DBT_DEVNODES_CHANGED || wparam == DBT_DEVICEARRIVAL ||
       wparam == DBT_DEVICEREMOVECOMPLETE)) {
    if (auto* self = MessageWindowOwner<DeviceChangeWindow>(window)) {
      self->on_change_();
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kr29
