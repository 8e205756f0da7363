// The demo's scripted update on the Win32 window, judged inside Windows: it completes and
// ends with exit code 0. Its trace is left beside the programs, for a comparison with the
// Linux demo's (scripts/windows-test).
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/win32/program_processes.h"

namespace kr29::testing {
namespace {

TEST(DemoRunTest, AScriptedUpdateCompletesAndEndsWithZero) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "the window needs a display: run under xvfb-run";
  }
  const std::wstring trace = BuildFolder() + L"\\demo-trace-win32.jsonl";
  DeleteFileW(trace.c_str());
  StartedProgram demo(OwnDemo(),
                      L"--press-update --exit-when-done --latency-us 0 --trace \"" + trace + L"\"");
  ASSERT_TRUE(demo.Started());
  // 6657 ticks at the system's 10 ms floor, with room for a slow machine.
  EXPECT_EQ(demo.WaitForExit(240000), 0u);
  WIN32_FILE_ATTRIBUTE_DATA file{};
  ASSERT_TRUE(GetFileAttributesExW(trace.c_str(), GetFileExInfoStandard, &file));
  EXPECT_GT(file.nFileSizeLow, 13000u * 80u) << "the trace holds less than a whole update";
}

}  // namespace
}  // namespace kr29::testing
