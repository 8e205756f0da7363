// The end of the user's session in the middle of the demo's update, judged inside Windows:
// the update stops as a close of the window stops it, and the program ends with 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/trace_reports.h"
#include "tests/win32/program_processes.h"

namespace kr29::testing {
namespace {

std::vector<std::string> SentReportsIn(const std::wstring& trace) {
  std::ifstream in{std::filesystem::path(trace)};
  return SentReports(in);
}

std::ptrdiff_t Blocks(const std::vector<std::string>& sent) {
  return std::count_if(sent.begin(), sent.end(), IsBlockReport);
}

TEST(SessionEndTest, TheSessionsEndStopsAnUpdateAsACloseDoesAndTheProgramEndsWithZero) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "the window needs a display: run under xvfb-run";
  }
  const std::wstring folder = FreshFolder(L"session-end");
  const std::wstring trace = folder + L"\\trace.jsonl";
  StartedProgram demo(OwnDemo(), L"--press-update --latency-us 0 --trace \"" + trace + L"\"");
  ASSERT_TRUE(demo.Started());
  const HWND window = WaitForWindow(demo.Id(), L"TMForm");
  ASSERT_NE(window, nullptr);
  for (int waited_ms = 0; Blocks(SentReportsIn(trace)) < 100 && waited_ms < 60000;
       waited_ms += 50) {
    Sleep(50);
  }
  ASSERT_GE(Blocks(SentReportsIn(trace)), 100);

  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(demo.WaitForExit(), 0u);

  const std::vector<std::string> sent = SentReportsIn(trace);
  EXPECT_LT(Blocks(sent), 6656);
  EXPECT_EQ(LastStateMark(sent), 0x88);
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(IsBlockReport(sent.back())) << sent.back();
}

}  // namespace
}  // namespace kr29::testing
