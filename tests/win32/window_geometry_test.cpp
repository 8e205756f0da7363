// The window of the real program seen from outside: its client area, frame and controls
// where the window's table puts them.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "tests/win32/program_processes.h"
#include "win32/control_ids.h"

namespace kr29::testing {
namespace {

namespace ids = win32_controls;

// A control's rectangle in its parent's client area.
RECT PlaceInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST(WindowGeometryTest, ClientAreaFrameAndControlsAreWhereTheTablePutsThem) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "the window needs a display: run under xvfb-run";
  }
  StartedProgram program(OwnDemo());
  HWND form = WaitForWindow(program.Id(), ids::kFormClass);
  ASSERT_NE(form, nullptr);

  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right - client.left, 568);
  EXPECT_EQ(client.bottom - client.top, 207);

  // A single fixed border: no resizing, no maximise; system menu and minimise.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE));
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);

  // Centred on the work area.
  RECT work{}, frame{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(form, &frame);
  EXPECT_NEAR(frame.left - work.left, work.right - frame.right, 1);
  EXPECT_NEAR(frame.top - work.top, work.bottom - frame.bottom, 1);

  HWND panel1 = GetDlgItem(form, ids::Panel1);
  ASSERT_NE(panel1, nullptr);
  // Width and height 0: the label sizes itself to its text.
  const struct {
    int id;
    HWND parent;
    RECT place;  // left, top, right, bottom
    const wchar_t* text;
  } controls[] = {
      {ids::B1, form, {5, 5, 376, 47}, L"Обновление прошивки"},
      {ids::Pr1, form, {5, 53, 375, 69}, nullptr},
      {ids::Label1, form, {11, 70, 0, 0}, nullptr},
      {ids::L33, form, {8, 107, 0, 0}, L"Серийный номер"},
      {ids::E1, form, {5, 129, 250, 150}, nullptr},
      {ids::L44, form, {280, 107, 0, 0}, L"Батарейка"},
      {ids::L3, form, {280, 129, 0, 0}, nullptr},
      {ids::Panel1, form, {381, 0, 568, 207}, nullptr},
      {ids::LB, panel1, {0, 0, 187, 182}, nullptr},
      {ids::Button1, panel1, {0, 182, 187, 207}, L"Очистка экрана"},
  };
  for (const auto& c : controls) {
    HWND control = GetDlgItem(c.parent, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    const RECT place = PlaceInParent(control);
    EXPECT_EQ(place.left, c.place.left) << c.id;
    EXPECT_EQ(place.top, c.place.top) << c.id;
    if (c.place.right != 0) {
      EXPECT_EQ(place.right, c.place.right) << c.id;
      EXPECT_EQ(place.bottom, c.place.bottom) << c.id;
    }
    if (c.text != nullptr) {
      EXPECT_EQ(WindowText(control), c.text) << c.id;
    }
    // Only B1 is reached with the Tab key.
    const auto control_style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    EXPECT_EQ((control_style & WS_TABSTOP) != 0, c.id == ids::B1) << c.id;
  }
  // The self-sizing captions fit their texts.
  for (int id : {ids::L33, ids::L44}) {
    const RECT place = PlaceInParent(GetDlgItem(form, id));
    EXPECT_GT(place.right - place.left, 20) << id;
    EXPECT_GT(place.bottom - place.top, 10) << id;
  }
  // A line of the log, the instrument's connection once the simulated one is found, is 14
  // pixels high.
  HWND lb = GetDlgItem(panel1, ids::LB);
  for (int waited_ms = 0; SendMessageW(lb, LB_GETCOUNT, 0, 0) == 0 && waited_ms < 20000;
       waited_ms += 50) {
    Sleep(50);
  }
  ASSERT_GT(SendMessageW(lb, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 14);
  EXPECT_EQ(SendMessageW(GetDlgItem(form, ids::Pr1), PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(GetDlgItem(form, ids::Pr1), PBM_GETRANGE, FALSE, 0), 127);

  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace kr29::testing
