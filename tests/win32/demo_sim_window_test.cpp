// The Windows demo's control window, used from outside as a user would: where it opens, and
// that its switches change what the demo does. Also the demo's timer floor, read from its
// trace.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "sim/demo/win32/sim_window_ids.h"
#include "tests/win32/program_processes.h"
#include "win32/control_ids.h"

namespace kr29::testing {
namespace {

namespace form_ids = win32_controls;
namespace sim_ids = sim_window_controls;

const std::wstring kBoxClass = L"#32770";
const std::wstring kNoInstrument = L"Подключите устройство ";

bool Within(DWORD limit_ms, const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (!done()) {
    if (GetTickCount64() > deadline) {
      return false;
    }
    Sleep(20);
  }
  return true;
}

// A click on one of the control window's buttons, as the button tells its window.
void Click(HWND window, int control) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, control)));
}

// The demo in a process of its own, its main window and control window found.
class DemoWindows {
 public:
  explicit DemoWindows(const std::wstring& arguments = L"") : program_(OwnDemo(), arguments) {
    form = WaitForWindow(program_.Id(), form_ids::kFormClass);
  }
  StartedProgram& Program() { return program_; }
  HWND SimWindow() { return WaitForWindow(program_.Id(), sim_ids::kClass, 10000); }
  std::wstring Status() const { return WindowText(GetDlgItem(form, form_ids::Label1)); }
  bool InstrumentShown() const { return Status().rfind(L"Текущая версия прошивки", 0) == 0; }
  int Progress() const {
    return static_cast<int>(SendMessageW(GetDlgItem(form, form_ids::Pr1), PBM_GETPOS, 0, 0));
  }

  HWND form = nullptr;

 private:
  StartedProgram program_;
};

class DemoSimWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) {
      GTEST_SKIP() << "the windows need a display: run under xvfb-run";
    }
  }
};

TEST_F(DemoSimWindowTest, OpensBesideTheMainWindowUnlessToldNot) {
  {
    DemoWindows demo;
    ASSERT_NE(demo.form, nullptr);
    HWND sim = demo.SimWindow();
    ASSERT_NE(sim, nullptr) << "no control window";
    EXPECT_EQ(WindowText(sim), L"Симулятор КР-29");
    RECT main_frame{}, sim_frame{}, work{}, overlap{};
    GetWindowRect(demo.form, &main_frame);
    GetWindowRect(sim, &sim_frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_FALSE(IntersectRect(&overlap, &main_frame, &sim_frame)) << "over the main window";
    RECT on_screen{};
    IntersectRect(&on_screen, &work, &sim_frame);
    EXPECT_TRUE(EqualRect(&on_screen, &sim_frame)) << "off the screen";
    // The main window keeps the keyboard.
    EXPECT_EQ(GetForegroundWindow(), demo.form);
  }
  DemoWindows demo(L"--no-sim-window");
  ASSERT_NE(demo.form, nullptr);
  // The instrument is plugged in well after the control window would have opened.
  ASSERT_TRUE(Within(10000, [&] { return demo.InstrumentShown(); }));
  EXPECT_FALSE(HasWindow(demo.Program().Id(), sim_ids::kClass));
}

TEST_F(DemoSimWindowTest, UnplugPlugAndBatteryReachTheMainWindow) {
  DemoWindows demo;
  HWND sim = demo.SimWindow();
  ASSERT_NE(sim, nullptr);
  ASSERT_TRUE(Within(10000, [&] { return demo.InstrumentShown(); }));
  EXPECT_EQ(WindowText(GetDlgItem(sim, sim_ids::State)), L"Прибор подключён");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sim, sim_ids::Plug)));

  Click(sim, sim_ids::Unplug);
  EXPECT_TRUE(Within(5000, [&] { return demo.Status() == kNoInstrument; })) << demo.Status();
  EXPECT_EQ(WindowText(GetDlgItem(sim, sim_ids::State)), L"Прибор отключён");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sim, sim_ids::Plug)));

  Click(sim, sim_ids::Plug);
  EXPECT_TRUE(Within(5000, [&] { return demo.InstrumentShown(); })) << demo.Status();

  // 3000 counts is well below the charge an update needs.
  SetWindowTextW(GetDlgItem(sim, sim_ids::Battery), L"3000");
  EXPECT_TRUE(Within(5000, [&] { return demo.Status() == L"Зарядите батарею"; })) << demo.Status();
}

TEST_F(DemoSimWindowTest, AWrongChecksumStopsTheUpdateWithItsBox) {
  DemoWindows demo(L"--press-update --exit-when-done --latency-us 0");
  HWND sim = demo.SimWindow();
  ASSERT_NE(sim, nullptr);
  ASSERT_TRUE(Within(20000, [&] { return demo.Progress() > 0; }));
  Click(sim, sim_ids::kFirstFault + 1);  // a wrong checksum in the next block
  HWND box = WaitForWindow(demo.Program().Id(), kBoxClass, 10000);
  ASSERT_NE(box, nullptr) << "the update went on";
  const auto texts = ChildTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Сбой записи 1 "), texts.end());
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(demo.Program().WaitForExit(10000), 1u) << "not the exit code of a stopped update";
}

// The gaps between a block's reply and the next block, in microseconds, from a trace.
std::vector<std::int64_t> ReplyToBlockGaps(const std::wstring& trace) {
  std::ifstream in{std::filesystem::path(trace)};
  const std::regex line_start(R"re(^\{"t_us":([0-9]+),"op":"(set|get)")re");
  std::vector<std::int64_t> gaps;
  std::int64_t reply_us = -1;
  bool block_sent = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch head;
    if (!std::regex_search(line, head, line_start)) {
      continue;
    }
    const std::int64_t t_us = std::stoll(head[1]);
    // A block report ends with its command, 68.
    if (head[2] == "set" && line.ends_with("44\"}")) {
      if (reply_us >= 0) {
        gaps.push_back(t_us - reply_us);
      }
      block_sent = true;
    } else if (head[2] == "get" && block_sent) {
      reply_us = t_us;
      block_sent = false;
    }
  }
  return gaps;
}

TEST_F(DemoSimWindowTest, TheTimerFloorSetsTheBlocksPace) {
  const std::wstring trace = FreshFolder(L"kr29-floor") + L"\\trace.jsonl";
  StartedProgram demo(OwnDemo(),
                      L"--press-update --exit-after-blocks 20 --latency-us 0 "
                      L"--no-sim-window --timer-floor-ms 40 --trace \"" +
                          trace + L"\"");
  ASSERT_EQ(demo.WaitForExit(60000), 0u);
  const std::vector<std::int64_t> gaps = ReplyToBlockGaps(trace);
  ASSERT_GE(gaps.size(), 19u);
  // Only the lower bound: it holds however loaded the machine is.
  EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 40000);
}

}  // namespace
}  // namespace kr29::testing
