/*
 * Splits an event log line into rows that fit the log's text width and paints them in the
 * owner-drawn list box. Measuring and painting both go through LogRows, so the rows drawn match
 * those measured beforehand in the same font. The text is read back from the list box at each
 * draw.
 */
#include "win32/log_rows.h"

#include <string>

#include "app/form_layout.h"
#include "app/log_line_wrap.h"
#include "win32/wide_text.h"

namespace kr29 {
namespace {

namespace layout = form_layout;

// With a list box 400 wide, edges of 2, a scroll bar of 17 and a margin of 4, 400 - 4 - 17 - 8
// leaves 371 pixels.
int RowWidth() {
  return layout::LB.place.width - 2 * GetSystemMetrics(SM_CXEDGE) - GetSystemMetrics(SM_CXVSCROLL) -
         2 * layout::kLogTextMargin;
}

Text ItemText(HWND log, UINT item) {
  const LRESULT length = SendMessageW(log, LB_GETTEXTLEN, item, 0);
  // LB_ERR is -1, so a failed query ends here like an empty line.
  if (length <= 0) {
    return {};
  }
  // The length leaves out the terminating null, which LB_GETTEXT writes over the string's own.
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  SendMessageW(log, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  return Text(text.begin(), text.end());
}

}  // namespace

std::vector<Text> LogRows(HDC dc, const Text& line) {
  return WrapLogLine(line, RowWidth(), [dc](const Text& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  });
}

std::vector<Text> LogRows(HWND log, HFONT font, const Text& line) {
  HDC dc = GetDC(log);
  const HGDIOBJ previous = SelectObject(dc, font);
  std::vector<Text> rows = LogRows(dc, line);
  SelectObject(dc, previous);
  ReleaseDC(log, dc);
  return rows;
}

void DrawLogLine(const DRAWITEMSTRUCT& item, HFONT font) {
  RECT area = item.rcItem;
  // An empty list box passes itemID -1, and then only the focus is drawn.
  if (item.itemID != static_cast<UINT>(-1)) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const HGDIOBJ previous = SelectObject(item.hDC, font);
    RECT row{area.left + layout::kLogTextMargin, area.top, area.right - layout::kLogTextMargin,
             area.top + layout::kLogLineHeight};
    for (const Text& text : LogRows(item.hDC, ItemText(item.hwndItem, item.itemID))) {
      DrawTextW(item.hDC, Wide(text), static_cast<int>(text.size()), &row,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      OffsetRect(&row, 0, layout::kLogLineHeight);
    }
    SelectObject(item.hDC, previous);
  }
  if ((item.itemState & ODS_FOCUS) != 0) {
    DrawFocusRect(item.hDC, &area);
  }
}

}  // namespace kr29
