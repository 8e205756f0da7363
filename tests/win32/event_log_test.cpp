// The Win32 window's event log: every line read whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "state/update_session.h"
#include "tests/win32/display.h"
#include "tests/win32/pump_messages.h"
#include "win32/control_ids.h"
#include "win32/tmform.h"

namespace kr29::testing {
namespace {

namespace ids = win32_controls;

// Whether anything but the background is drawn in `area` of `window`.
bool DrawnIn(HWND window, const RECT& area) {
  HDC dc = GetDC(window);
  const COLORREF background = GetSysColor(COLOR_WINDOW);
  bool drawn = false;
  for (LONG y = area.top; y < area.bottom && !drawn; ++y) {
    for (LONG x = area.left; x < area.right && !drawn; ++x) {
      drawn = GetPixel(dc, x, y) != background;
    }
  }
  ReleaseDC(window, dc);
  return drawn;
}

// A line wider than the log shows in as many 14-pixel rows as it takes, also once the scroll
// bar takes its room; the list keeps the line as it was, for a copy.
TEST(EventLogTest, EveryLineShowsWhole) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "the window needs a display: run under xvfb-run";
  }
  TMForm form;
  form.Show();
  form.AppendLog(u"Сбой чтения");
  form.AppendLog(UpdateStoppedLine);
  for (int i = 0; i < 20; ++i) {
    form.AppendLog(u"Повтор записи");
  }
  HWND lb = GetDlgItem(GetDlgItem(form.Handle(), ids::Panel1), ids::LB);
  RedrawWindow(lb, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

  RECT client{};
  GetClientRect(lb, &client);
  HDC dc = GetDC(lb);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(lb, WM_GETFONT, 0, 0)));
  SIZE whole{};
  GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(UpdateStoppedLine.c_str()),
                        static_cast<int>(UpdateStoppedLine.size()), &whole);
  SelectObject(dc, previous);
  ReleaseDC(lb, dc);
  ASSERT_GT(whole.cx, client.right);

  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 14);
  const auto height = static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 1, 0));
  EXPECT_EQ(height % 14, 0);
  EXPECT_GE(height / 14 * client.right, whole.cx);

  // Its last row is drawn, not only its first.
  RECT item{};
  SendMessageW(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_TRUE(PumpMessagesUntil([&] {
    return DrawnIn(lb, {item.left, item.bottom - 14, item.right, item.bottom});
  }));

  std::wstring text(static_cast<std::size_t>(SendMessageW(lb, LB_GETTEXTLEN, 1, 0)), L'\0');
  SendMessageW(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text.data()));
  EXPECT_EQ(Text(text.begin(), text.end()), UpdateStoppedLine);
}

}  // namespace
}  // namespace kr29::testing
