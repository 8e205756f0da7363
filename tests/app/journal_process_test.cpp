// The update journal of the real demo program: a record left open by a program killed
// mid-update is there at the next start, and a journal that cannot be written stops nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/process_helpers.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

// A whole scripted update in seconds: the timers' floor lowered, no latency.
const std::vector<std::string> kScriptedUpdate = {KR29_DEMO_PROGRAM,
                                                  "--press-update",
                                                  "--no-sim-window",
                                                  "--timer-floor-ms",
                                                  "1",
                                                  "--latency-us",
                                                  "0"};

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(JournalProcessTest, AProgramKilledMidUpdateLeavesItsRecordOpenForTheNextStart) {
  TempDir state;
  const std::string journal = state.Path() + "/kr29-flasher/demo-journal.csv";
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.Path()};
  {
    Child demo(KR29_DEMO_PROGRAM, kScriptedUpdate, std::nullopt, env);
    // The header, the record opened before the erase and its confirmed mark, then a while
    // of blocks.
    ASSERT_TRUE(WaitFor([&] { return Lines(Contents(journal)) == 3; }, 20s));
    std::this_thread::sleep_for(500ms);
    demo.Signal(SIGKILL);
    ASSERT_TRUE(demo.WaitForExit(10s));
  }
  ASSERT_EQ(Lines(Contents(journal)), 3u) << Contents(journal);

  const Finished listed = RunToEnd({KR29_DEMO_PROGRAM, "--journal"}, env);
  ASSERT_TRUE(listed.status && WIFEXITED(*listed.status) && WEXITSTATUS(*listed.status) == 0);
  EXPECT_NE(listed.out.find(": the last 1 record\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("not finished"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.err, "");

  // The next run writes an instrument completely, and the journal keeps both records.
  std::vector<std::string> until_done = kScriptedUpdate;
  until_done.push_back("--exit-when-done");
  const Finished repaired = RunToEnd(until_done, env, 60s);
  ASSERT_TRUE(repaired.status && WIFEXITED(*repaired.status));
  EXPECT_EQ(WEXITSTATUS(*repaired.status), 0) << repaired.err;
  const Finished after = RunToEnd({KR29_DEMO_PROGRAM, "--journal"}, env);
  EXPECT_NE(after.out.find(": the last 2 records\n"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("not finished"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("Прошивка успешно"), std::string::npos) << after.out;

  // The spreadsheet's view: one row per update that ended, the killed one left out.
  const Finished csv =
      RunToEnd({KR29_DEMO_PROGRAM, "--journal", "123456789abc1032547698ba", "--csv"}, env);
  EXPECT_EQ(Lines(csv.out), 2u) << csv.out;
  EXPECT_EQ(csv.out.rfind("\xEF\xBB\xBFstarted,ended,serial,", 0), 0u) << csv.out;
  EXPECT_NE(csv.out.find(",123456789ABC1032547698BA,F1.10,complete,"), std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find(",6656,Прошивка успешно,"), std::string::npos) << csv.out;
}

TEST(JournalProcessTest, AJournalThatCannotBeWrittenIsToldOnceAndTheUpdateCompletes) {
  TempDir dir;
  const std::string not_a_folder = dir.Path() + "/file";
  std::ofstream(not_a_folder) << "in the way";
  std::vector<std::string> until_done = kScriptedUpdate;
  until_done.push_back("--exit-when-done");

  const Finished run = RunToEnd(until_done, {"XDG_STATE_HOME=" + not_a_folder}, 60s);

  ASSERT_TRUE(run.status && WIFEXITED(*run.status));
  EXPECT_EQ(WEXITSTATUS(*run.status), 0) << run.err;
  const std::string told = "cannot write the update journal";
  const std::size_t first = run.err.find(told);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(told, first + 1), std::string::npos) << run.err;
}

// A FIFO at the journal's path is no journal: neither the listing nor the start waits on it,
// and the update completes without its record.
TEST(JournalProcessTest, AFifoAtTheJournalsPathHoldsUpNothing) {
  TempDir state;
  const std::string journal = state.Path() + "/kr29-flasher/demo-journal.csv";
  ASSERT_EQ(mkdir((state.Path() + "/kr29-flasher").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.Path()};

  const Finished listed = RunToEnd({KR29_DEMO_PROGRAM, "--journal"}, env, 20s);
  ASSERT_TRUE(listed.status && WIFEXITED(*listed.status)) << "killed: it waited on the FIFO";
  EXPECT_EQ(WEXITSTATUS(*listed.status), 1);
  EXPECT_EQ(listed.err, "cannot read the update journal " + journal + "\n");

  std::vector<std::string> until_done = kScriptedUpdate;
  until_done.push_back("--exit-when-done");
  const Finished run = RunToEnd(until_done, env, 60s);
  ASSERT_TRUE(run.status && WIFEXITED(*run.status)) << "killed: it waited on the FIFO";
  EXPECT_EQ(WEXITSTATUS(*run.status), 0) << run.err;
  EXPECT_NE(run.err.find("cannot write the update journal " + journal +
                         ": it is not a regular file (updates go on without it)\n"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace kr29::testing
