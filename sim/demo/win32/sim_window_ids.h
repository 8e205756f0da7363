#pragma once

namespace kr29::sim_window_controls {

// The demo control window's class name and its controls' IDs, as a test finds them from
// outside. The fault buttons follow kFirstFault in SimControls' order.
inline constexpr wchar_t kClass[] = L"KR29SimWindow";
inline constexpr int State = 201;
inline constexpr int Plug = 202;
inline constexpr int Unplug = 203;
inline constexpr int Battery = 204;
inline constexpr int BatteryArrows = 205;
inline constexpr int kFirstFault = 210;

}  // namespace kr29::sim_window_controls
