#pragma once

#include <windows.h>

#include <functional>

#include "ports/hid_backend.h"

namespace kr29 {

// A hidden message-only window that hears the system's device changes (WM_DEVICECHANGE:
// DBT_DEVNODES_CHANGED, and the arrival and removal of HID interfaces, for which it
// registers, since a message-only window gets no broadcasts on every Windows) and calls
// `on_change` once per notice, on the thread that created it.
class DeviceChangeWindow : public DeviceChangeNotices {
 public:
  explicit DeviceChangeWindow(std::function<void()> on_change);
  ~DeviceChangeWindow() override;
  DeviceChangeWindow(const DeviceChangeWindow&) = delete;
  DeviceChangeWindow& operator=(const DeviceChangeWindow&) = delete;

  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void()> on_change_;
  HWND window_ = nullptr;
  HDEVNOTIFY registration_ = nullptr;
};

}  // namespace kr29
