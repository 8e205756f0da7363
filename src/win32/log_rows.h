#pragma once

#include <windows.h>

#include <vector>

#include "state/text.h"

namespace kr29 {

// The rows an event log line shows as, as both shells wrap it, measured in the font selected
// into `dc`. The vertical scroll bar is given room whether it shows or not, so that a line
// keeps its rows as the log grows.
std::vector<Text> LogRows(HDC dc, const Text& line);

// The same for the list box `log` in `font`.
std::vector<Text> LogRows(HWND log, HFONT font, const Text& line);

// Draws one line of the owner-drawn event log in its rows, one line height each.
void DrawLogLine(const DRAWITEMSTRUCT& item, HFONT font);

}  // namespace kr29
