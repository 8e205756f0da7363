// The window shows the program's icon. Wine answers questions about a window only within its
// own process, so this runs the window here, with the demo's resources linked in.
#include <windows.h>

#include <gtest/gtest.h>

#include "win32/resource_ids.h"
#include "win32/tmform.h"

namespace kr29::testing {
namespace {

HICON ProgramIcon(int metric) {
  const int size = GetSystemMetrics(metric);
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(KR29_PROGRAM_ICON), IMAGE_ICON, size, size,
                                       LR_SHARED));
}

TEST(WindowIconTest, TheWindowAndItsClassShowTheProgramsIcon) {
  const HICON big = ProgramIcon(SM_CXICON);
  const HICON small = ProgramIcon(SM_CXSMICON);
  ASSERT_NE(big, nullptr) << "the test program carries no icon resource";
  TMForm form;
  // The title bar and the task switcher ask the window; the class gives it to the window.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0)), big);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_SMALL, 0)), small);
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(form.Handle(), GCLP_HICON)), big);
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(form.Handle(), GCLP_HICONSM)), small);
}

}  // namespace
}  // namespace kr29::testing
