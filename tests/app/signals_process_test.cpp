// The real demo program and the signals a session sends it: a closed terminal, a quit or a
// stray user signal ends an update as a close of the window does, and what should not end it
// does not.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/process_helpers.h"
#include "tests/support/trace_reports.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStart = 20s;  // bounds a failing wait only

bool ExitedWithZero(std::optional<int> status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::vector<std::string> SentReportsIn(const std::string& trace) {
  std::ifstream in(trace);
  return SentReports(in);
}

class SignalsProcessTest : public ::testing::Test {
 protected:
  // The demo pressing the Update button by itself, its traffic traced.
  std::vector<std::string> UpdatingDemo() const {
    return {program_, "--press-update", "--no-sim-window", "--timer-floor-ms", "0", "--trace",
            trace_};
  }
  // Waits until the update has written `count` blocks.
  bool WaitForBlocks(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kStart;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> sent = SentReportsIn(trace_);
      if (static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), IsBlockReport)) >=
          count) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  TempDir dir_;
  OwnUser user_;
  std::string program_ = CopyExecutable(KR29_DEMO_PROGRAM, dir_.Path(), "kr29-flasher-demo");
  std::string trace_ = user_.WritableDir() + "/trace.jsonl";
};

// A closed terminal, the keyboard's quit and the signals that mean nothing to the program.
TEST_F(SignalsProcessTest, EndingSignalsMidUpdateEndItAsACloseDoesAndExitWithZero) {
  const std::string journal = user_.WritableDir() + "/kr29-flasher/demo-journal.csv";
  for (const int signal : {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(strsignal(signal));
    std::remove(trace_.c_str());
    std::remove(journal.c_str());
    std::vector<std::string> environment = user_.Environment();
    environment.push_back("XDG_STATE_HOME=" + user_.WritableDir());
    Child demo(program_, UpdatingDemo(), user_.Uid(), environment);
    ASSERT_TRUE(WaitForBlocks(200));
    demo.Signal(signal);
    EXPECT_TRUE(ExitedWithZero(demo.WaitForExit(kStart)));

    // The update stopped where it was: the instrument's last mark says an update is under
    // way, so that it asks for a new one, nothing was sent after the blocks, and the record
    // says how it ended.
    const std::vector<std::string> sent = SentReportsIn(trace_);
    const auto blocks = std::count_if(sent.begin(), sent.end(), IsBlockReport);
    EXPECT_GE(blocks, 200);
    EXPECT_LT(blocks, 6656);
    EXPECT_EQ(LastStateMark(sent), 0x88);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(IsBlockReport(sent.back())) << sent.back();
    EXPECT_NE(Contents(journal).find("Окно закрыто во время обновления"), std::string::npos)
        << Contents(journal);
  }
}

// SIGPIPE, and SIGHUP for a program started to outlive its terminal (nohup), leave it running.
TEST_F(SignalsProcessTest, SignalsThatDoNotEndTheUpdate) {
  struct Case {
    const char* name;
    bool started_with_sighup_ignored;
    int signal;
  };
  for (const Case& c : {Case{"SIGPIPE", false, SIGPIPE}, Case{"nohup SIGHUP", true, SIGHUP}}) {
    SCOPED_TRACE(c.name);
    std::remove(trace_.c_str());
    std::vector<std::string> argv = UpdatingDemo();
    if (c.started_with_sighup_ignored) {
      argv.insert(argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$@\"", "sh"});
    }
    Child demo(argv.front(), argv, user_.Uid(), user_.Environment());
    ASSERT_TRUE(WaitForBlocks(100));
    demo.Signal(c.signal);
    const std::size_t sent_at_signal = SentReportsIn(trace_).size();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(demo.Running());
    EXPECT_GT(SentReportsIn(trace_).size(), sent_at_signal) << "the update stopped";
    demo.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWithZero(demo.WaitForExit(kStart)));
  }
}

}  // namespace
}  // namespace kr29::testing
