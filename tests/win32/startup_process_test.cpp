// The real program's start-up in processes of its own: one running copy per executable
// path, the refusal box, and the companion's end. Ends every "Qalmo.exe" it can see.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/win32/program_processes.h"

namespace kr29::testing {
namespace {

const std::wstring kFormClass = L"TMForm";
const std::wstring kBoxClass = L"#32770";
const std::wstring kRefusal = L"Вы пытаетесь запустить программу повторно";

std::wstring WithForwardSlashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

class StartupProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) {
      GTEST_SKIP() << "the window needs a display: run under xvfb-run";
    }
  }

  // Starts a copy that must run: its window shows and no refusal comes.
  static HWND ExpectRunning(StartedProgram& program) {
    EXPECT_TRUE(program.Started());
    HWND window = WaitForWindow(program.Id(), kFormClass);
    EXPECT_NE(window, nullptr) << "no window";
    EXPECT_FALSE(HasWindow(program.Id(), kBoxClass)) << "refused";
    return window;
  }

  // Closes a running copy's window as a user would: it ends with 0.
  static void CloseNormally(StartedProgram& program, HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);
  }

  // A copy that must be refused: the box titled with its path, no window, and once the
  // box is closed, exit code 0.
  static void ExpectRefused(const std::wstring& exe) {
    StartedProgram copy(exe);
    ASSERT_TRUE(copy.Started());
    HWND box = WaitForWindow(copy.Id(), kBoxClass);
    ASSERT_NE(box, nullptr) << "no refusal box";
    EXPECT_EQ(WindowText(box), WithForwardSlashes(exe));
    const auto texts = ChildTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), kRefusal), texts.end());
    EXPECT_FALSE(HasWindow(copy.Id(), kFormClass));
    EXPECT_EQ(copy.WaitForExit(300), STILL_ACTIVE) << "ended before its box was closed";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(copy.WaitForExit(), 0u);
  }
};

TEST_F(StartupProcessTest, ACopyFromTheSamePathIsRefusedWhileTheFirstRunsAndAfterItClosesOneRuns) {
  StartedProgram first(OwnDemo());
  HWND window = ExpectRunning(first);
  ASSERT_NE(window, nullptr);
  ExpectRefused(OwnDemo());
  ExpectRefused(OwnDemo());  // the first keeps its slot
  EXPECT_TRUE(first.IsRunning());
  CloseNormally(first, window);

  StartedProgram next(OwnDemo());
  HWND next_window = ExpectRunning(next);
  ASSERT_NE(next_window, nullptr);
  CloseNormally(next, next_window);
}

TEST_F(StartupProcessTest, ACopyFromAnotherPathRunsBesideTheFirst) {
  const std::wstring other = FreshFolder(L"kr29-other-path") + L"\\kr29-flasher-demo.exe";
  ASSERT_TRUE(CopyFileW(OwnDemo().c_str(), other.c_str(), FALSE));
  StartedProgram first(OwnDemo());
  HWND first_window = ExpectRunning(first);
  StartedProgram beside(other);
  HWND beside_window = ExpectRunning(beside);
  ASSERT_TRUE(first_window != nullptr && beside_window != nullptr);
  CloseNormally(beside, beside_window);
  CloseNormally(first, first_window);
  DeleteFileW(other.c_str());
}

TEST_F(StartupProcessTest, AfterTheFirstCopyIsKilledTheNextStartRuns) {
  StartedProgram first(OwnDemo());
  ASSERT_NE(ExpectRunning(first), nullptr);
  first.Kill();
  EXPECT_EQ(first.WaitForExit(), 99u);

  StartedProgram next(OwnDemo());
  HWND window = ExpectRunning(next);
  ASSERT_NE(window, nullptr);
  CloseNormally(next, window);
}

TEST_F(StartupProcessTest, TheCompanionIsEndedAtStartAndOtherProgramsAreNot) {
  const std::wstring folder = FreshFolder(L"kr29-companion");
  const std::wstring sleeper = BuildFolder() + L"\\kr29_win32_sleeper.exe";
  const std::wstring companion = folder + L"\\Qalmo.exe";
  ASSERT_TRUE(CopyFileW(sleeper.c_str(), companion.c_str(), FALSE));
  StartedProgram qalmo(companion);
  StartedProgram bystander(sleeper);
  ASSERT_TRUE(qalmo.Started() && bystander.Started());
  ASSERT_EQ(qalmo.WaitForExit(200), STILL_ACTIVE);

  StartedProgram program(OwnDemo());
  HWND window = ExpectRunning(program);
  EXPECT_EQ(qalmo.WaitForExit(), 1u) << "the companion was not ended";
  EXPECT_TRUE(bystander.IsRunning());
  if (window != nullptr) {
    CloseNormally(program, window);
  }
  DeleteFileW(companion.c_str());
}

}  // namespace
}  // namespace kr29::testing
