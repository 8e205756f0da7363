#pragma once

#include <windows.h>

namespace kr29::testing {

// True when visible windows can be made here (under Wine: an X display is set).
inline bool HasDisplay() {
  // Wine shows windows on an X display; a real Windows always has its desktop.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return !wine || GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

}  // namespace kr29::testing
