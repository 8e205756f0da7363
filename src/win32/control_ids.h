#pragma once

namespace kr29::win32_controls {

// The window's class name and its controls' IDs: how the program, and a test that finds
// the window from outside, tell the controls apart. LB and Button1 are children of Panel1.
inline constexpr wchar_t kFormClass[] = L"TMForm";
inline constexpr int B1 = 101;
inline constexpr int Pr1 = 102;
inline constexpr int Label1 = 103;
inline constexpr int L33 = 104;
inline constexpr int E1 = 105;
inline constexpr int L44 = 106;
inline constexpr int L3 = 107;
inline constexpr int Panel1 = 108;
inline constexpr int LB = 109;
inline constexpr int Button1 = 110;

}  // namespace kr29::win32_controls
