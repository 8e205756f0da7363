// kr29-bench-demo in processes of its own: its exit codes, its output off a terminal, a stop by
// signal in the middle of the writes, a second copy, and no writing unasked.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/process_helpers.h"
#include "tests/support/bench_fault_run.h"
#include "tests/support/text_count.h"
#include "tests/support/trace_reports.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

std::optional<int> ExitCode(const std::optional<int>& status) {
  if (status && WIFEXITED(*status)) {
    return WEXITSTATUS(*status);
  }
  return std::nullopt;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream words(text);
  std::vector<std::string> split;
  for (std::string word; words >> word;) {
    split.push_back(word);
  }
  return split;
}

// The journal's lines, each cut at its commas (no field of the records read here has one).
std::vector<std::vector<std::string>> JournalLines(const std::string& journal) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(journal);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string>& fields = lines.emplace_back();
    std::istringstream cut(line);
    for (std::string field; std::getline(cut, field, ',');) {
      fields.push_back(field);
    }
  }
  return lines;
}

constexpr std::size_t kRecordField = 0;
constexpr std::size_t kEventField = 1;
constexpr std::size_t kMarkedField = 10;
constexpr std::size_t kResultField = 12;

// A copy of the program of the test's own (the guard is per path) and a state folder for its
// journal. Its runs read no terminal: stdin is /dev/null.
class BenchProcessTest : public ::testing::Test {
 protected:
  BenchProcessTest()
      : program_(CopyExecutable(KR29_BENCH_DEMO_PROGRAM, dir_.Path(), "kr29-bench-demo")) {}

  std::vector<std::string> Command(const std::vector<std::string>& options) const {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null", program_};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  Finished Run(const std::vector<std::string>& options) const {
    return RunToEnd(Command(options), Environment(), 60s);
  }
  std::vector<std::string> Environment() const { return {"XDG_STATE_HOME=" + state_.Path()}; }
  std::string Journal() const { return Contents(state_.Path() + "/kr29-flasher/demo-journal.csv"); }
  const std::string& Program() const { return program_; }
  const std::string& Dir() const { return dir_.Path(); }

 private:
  TempDir dir_;
  TempDir state_;
  std::string program_;
};

// Every instrument written at the floor-free pace: exit 0, one line per event, no escape byte.
TEST_F(BenchProcessTest, WritesEveryInstrumentAndSaysSoInPlainLines) {
  const Finished run = Run({"--sim", "3", "--yes", "--timer-floor-ms", "0"});
  EXPECT_EQ(ExitCode(run.status), 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(Count(run.out, "итог: Прошивка успешно (6656 блоков)"), 3u) << run.out;
  EXPECT_NE(run.out.find("итого: 3 найдено, 3 успешно, 0 пропущено, 0 не записано; код выхода 0"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Count(Journal(), ",6656,Прошивка успешно,"), 3u) << Journal();
}

// The measuring program would hold the instruments: it is ended once writing begins, and left
// alone by a run that writes nothing. As a user of the test's own (when root), whose processes
// no other test's program ends.
TEST_F(BenchProcessTest, EndsTheCompanionOnlyWhenItWrites) {
  OwnUser user;
  const std::string dir = user.WritableDir();
  const std::string program = CopyExecutable(KR29_BENCH_DEMO_PROGRAM, dir, "kr29-bench-demo");
  const std::string companion_path = CopyExecutable("/bin/sleep", dir, "Qalmo.exe");
  std::vector<std::string> environment = user.Environment();
  environment.push_back("XDG_STATE_HOME=" + dir);
  const auto exit_code = [&](std::vector<std::string> options) {
    options.insert(options.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null", program});
    Child bench("/bin/sh", options, user.Uid(), environment);
    return ExitCode(bench.WaitForExit(60s));
  };
  Child companion(companion_path, {companion_path, "300"}, user.Uid(), environment);
  EXPECT_EQ(exit_code({"--sim", "1", "--list"}), 0);
  EXPECT_EQ(exit_code({"--sim", "1"}), 2);  // no terminal and no --yes
  EXPECT_TRUE(companion.Running());

  EXPECT_EQ(exit_code({"--sim", "1", "--yes", "--timer-floor-ms", "0"}), 0);
  const std::optional<int> ended = companion.WaitForExit(5s);
  EXPECT_TRUE(ended && WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
}

// One JSON object per line, the summary last. Faults on 3 of 8 stop only those 3, none of
// them read as written; every record is closed, each under an id of its own.
TEST_F(BenchProcessTest, JsonLinesForScriptsOfARunWithFaultsOnThreeOfEight) {
  const Finished run = Run(Words(kThreeOfEightFaulty));
  EXPECT_EQ(ExitCode(run.status), 1) << run.err;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("{\"type\":\"") && line.ends_with("}")) << line;
  }
  ExpectOnlyTheFaultyStopped(run.out);

  std::set<std::string> opened;
  std::multiset<std::string> closed;
  for (const std::vector<std::string>& fields : JournalLines(Journal())) {
    if (fields.size() > kEventField && fields[kEventField] == "opened") {
      opened.insert(fields[kRecordField]);
    } else if (fields.size() > kEventField && fields[kEventField] == "closed") {
      closed.insert(fields[kRecordField]);
    }
  }
  EXPECT_EQ(opened.size(), EndLine(run.out, "sim-9").empty() ? 8u : 9u) << Journal();
  EXPECT_EQ(closed, std::multiset<std::string>(opened.begin(), opened.end())) << Journal();
  EXPECT_EQ(Count(Journal(), ",6656,Прошивка успешно,"), Count(run.out, "\"result\":\"ok\""))
      << Journal();
}

// One shot with a try left: the instrument unplugged in the middle of its write is written
// again in its new port.
TEST_F(BenchProcessTest, AOneShotRunWritesAnUnpluggedInstrumentAgainInItsNewPort) {
  const Finished run = Run(Words(kUnpluggedOneTriedAgain));
  EXPECT_EQ(ExitCode(run.status), 0) << run.err << run.out;
  ExpectTheUnpluggedOneWrittenAgain(run.out);
  EXPECT_EQ(Count(Journal(), ",6656,Прошивка успешно,"), 8u) << Journal();
}

// A station: the instrument unplugged in the middle of its write comes back in another port,
// reads there as needing its firmware, and is written to the end. A signal while nothing is
// being written ends the station with the summary's own code.
TEST_F(BenchProcessTest, AStationWritesAnUnpluggedInstrumentAgainInItsNewPort) {
  const std::string out = Dir() + "/station";
  std::vector<std::string> environment = Environment();
  environment.push_back("KR29_OUT=" + out);
  std::vector<std::string> command = {"/bin/sh", "-c",
                                      "exec \"$0\" \"$@\" </dev/null >\"$KR29_OUT\"", Program()};
  for (const std::string& word : Words("--sim 8 --watch --yes --json --timer-floor-ms 0 "
                                       "--retries 0 --sim-fault 2:unplug@3000")) {
    command.push_back(word);
  }
  Child bench("/bin/sh", command, std::nullopt, environment);
  ASSERT_TRUE(WaitFor([&] { return Count(Contents(out), "{\"type\":\"end\"") == 9; }, 120s))
      << Contents(out);
  const std::string said = Contents(out);
  const std::string back = EventLine(said, "found", "sim-9");
  EXPECT_NE(back.find("\"serial\":\"123456789ABCDEF001230020\",\"firmware\":\"F1.10\","
                      "\"state\":\"interrupted\""),
            std::string::npos)
      << said;
  EXPECT_NE(EndLine(said, "sim-2").find("\"result\":\"block-failed\""), std::string::npos) << said;
  EXPECT_NE(EndLine(said, "sim-9").find("\"result\":\"ok\""), std::string::npos) << said;
  EXPECT_EQ(Count(said, "\"result\":\"ok\""), 8u) << said;

  // The one stopped in sim-2 and written in sim-9 counts once, as written.
  bench.Signal(SIGINT);
  EXPECT_EQ(ExitCode(bench.WaitForExit(20s)), 0);
  EXPECT_TRUE(Contents(out).ends_with(
      "{\"type\":\"summary\",\"found\":8,\"ok\":8,\"failed\":0,\"skipped\":0,\"exit\":0}\n"))
      << Contents(out);
}

TEST_F(BenchProcessTest, ExitCodesForUsageNoneFoundAndNoAnswer) {
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"--sim", "2", "--max", "0"}, 2, "--max needs a whole number, 1 or more"},
      {{"--sim", "2", "--retries", "-1"}, 2, "--retries needs a whole number, 0 or more"},
      {{"--yes"}, 2, "--sim N is needed"},
      {{"--sim", "65", "--yes"}, 2, "--sim takes at most 64 instruments"},
      {{"--sim", "2", "--yes", "--json", "--plain"}, 2, "--json and --plain exclude each other"},
      {{"--sim", "2", "--port", "sim-9", "--yes"}, 3, "приборы не найдены"},
      // No terminal to ask on and no --yes: nothing is written.
      {{"--sim", "2"}, 2, "без --yes и без терминала ничего не записывается"},
  };
  for (const Case& c : cases) {
    const Finished run = Run(c.options);
    EXPECT_EQ(ExitCode(run.status), c.code) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(Journal(), "");

  const Finished listed = Run({"--sim", "2", "--list"});
  EXPECT_EQ(ExitCode(listed.status), 0);
  // Port, node, serial number, firmware, state and battery, from one poll; nothing written.
  EXPECT_EQ(Count(listed.out, " F1.10 complete 3992мВ\n"), 2u) << listed.out;
  EXPECT_NE(listed.out.find("sim-1 /"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("sim-2 /"), std::string::npos) << listed.out;
  EXPECT_EQ(Journal(), "");
}

// A stop by signal while every instrument is being written: each write ends with the
// operator's word, its record closed after the instrument's 0x88 mark, and the exit code is
// 128 + the signal.
TEST_F(BenchProcessTest, ASignalMidUpdateStopsEveryWriteAndClosesEveryRecord) {
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::string out = Dir() + "/out-" + std::to_string(signal);
    const std::string traces = Dir() + "/traces-" + std::to_string(signal);
    std::filesystem::create_directory(traces);
    std::vector<std::string> command = {
        "/bin/sh", "-c",      "exec \"$0\" \"$@\" </dev/null >\"$KR29_OUT\"",
        Program(), "--sim",   "8",
        "--yes",   "--trace", traces};
    std::vector<std::string> environment = Environment();
    environment.push_back("KR29_OUT=" + out);
    const std::size_t stopped_before = Count(Journal(), ",Остановлено оператором,");
    Child bench("/bin/sh", command, std::nullopt, environment);
    // Eight writes begun, then a while of blocks.
    ASSERT_TRUE(WaitFor([&] { return Count(Contents(out), "запись начата") == 8; }, 20s))
        << Contents(out);
    std::this_thread::sleep_for(300ms);
    bench.Signal(signal);
    EXPECT_EQ(ExitCode(bench.WaitForExit(20s)), 128 + signal);
    EXPECT_EQ(Count(Journal(), ",Остановлено оператором,") - stopped_before, 8u) << Journal();
    for (const std::vector<std::string>& fields : JournalLines(Journal())) {
      if (fields.size() > kResultField && fields[kResultField] == "Остановлено оператором") {
        EXPECT_NE(fields[kMarkedField], "") << fields[kRecordField];
      }
    }
    const std::string said = Contents(out);
    EXPECT_EQ(Count(said, "ПРЕРВАНО: Остановлено оператором"), 8u) << said;
    EXPECT_NE(said.find("код выхода " + std::to_string(128 + signal)), std::string::npos) << said;
    // On the wire: each instrument's last word in its state cell says an update is under way,
    // and nothing but blocks went after it.
    std::size_t traced = 0;
    for (const auto& entry : std::filesystem::directory_iterator(traces)) {
      ++traced;
      std::istringstream trace(Contents(entry.path().string()));
      const std::vector<std::string> sent = SentReports(trace);
      EXPECT_EQ(LastStateMark(sent), 0x88) << entry.path();
      ASSERT_FALSE(sent.empty()) << entry.path();
      EXPECT_TRUE(IsBlockReport(sent.back())) << entry.path() << ": " << sent.back();
    }
    EXPECT_EQ(traced, 8u);
  }
}

// What was asked for and never came is said, and keeps the exit code from saying that all
// that was asked for was written.
TEST_F(BenchProcessTest, APortOrSerialNumberAskedForAndAbsentIsSaidAndFailsTheRun) {
  const std::vector<std::string> asked = {
      "--sim",  "2",     "--yes",    "--timer-floor-ms",         "0",        "--port", "sim-2",
      "--port", "sim-7", "--serial", "123456789ABCDEF001230020", "--serial", "NOPE"};
  std::vector<std::string> plain = asked;
  plain.push_back("--plain");
  const Finished said = Run(plain);
  EXPECT_EQ(ExitCode(said.status), 1);
  EXPECT_NE(said.out.find(" не найден: sim-7\n"), std::string::npos) << said.out;
  EXPECT_NE(said.out.find(" не найден: NOPE\n"), std::string::npos) << said.out;
  EXPECT_NE(said.out.find("1 найдено, 1 успешно"), std::string::npos) << said.out;
  std::vector<std::string> json = asked;
  json.push_back("--json");
  const Finished lines = Run(json);
  EXPECT_EQ(ExitCode(lines.status), 1);
  EXPECT_NE(lines.out.find(R"("ok":1,"failed":0,"skipped":0,"absent":["sim-7","NOPE"],"exit":1})"),
            std::string::npos)
      << lines.out;
}

// A signal while the press's first exchange (the option bits) is on its way: the press's
// handler still erases, the stop then ends that write, and the exit code says so.
TEST_F(BenchProcessTest, ASignalDuringThePressEndsWithTheSignalsCode) {
  const std::string traces = Dir() + "/traces-press";
  std::filesystem::create_directory(traces);
  // Each transfer slowed, so that the option bits take a while to come back.
  std::vector<std::string> command =
      Command({"--sim", "1", "--yes", "--plain", "--latency-us", "200000", "--trace", traces});
  Child bench(command[0], command, std::nullopt, Environment());
  const auto last_sent = [&traces] {
    for (const auto& entry : std::filesystem::directory_iterator(traces)) {
      std::istringstream trace(Contents(entry.path().string()));
      const std::vector<std::string> sent = SentReports(trace);
      return sent.empty() ? std::string() : sent.back();
    }
    return std::string();
  };
  ASSERT_TRUE(WaitFor([&] { return last_sent().ends_with("13"); }, 20s));  // command 19
  bench.Signal(SIGTERM);
  EXPECT_EQ(ExitCode(bench.WaitForExit(20s)), 128 + SIGTERM);
  EXPECT_EQ(Count(Journal(), ",Остановлено оператором,"), 1u) << Journal();
  std::istringstream trace(Contents(std::filesystem::directory_iterator(traces)->path().string()));
  EXPECT_EQ(LastStateMark(SentReports(trace)), 0x88);
}

// tmux's own server on a socket of the test's own: a real terminal to run the bench in.
class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_(dir + "/tmux.sock") {}
  ~Tmux() { Command("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool Present() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }
  bool Command(const std::string& arguments) const {
    return std::system(("tmux -S '" + socket_ + "' " + arguments + " >/dev/null 2>&1").c_str()) ==
           0;
  }
  std::string Screen() const {
    const std::string file = socket_ + ".screen";
    [[maybe_unused]] const int status = std::system(
        ("tmux -S '" + socket_ + "' capture-pane -p -t bench >'" + file + "' 2>/dev/null").c_str());
    return Contents(file);
  }
  bool WaitForScreen(const std::string& part) const {
    return WaitFor([&] { return Screen().find(part) != std::string::npos; }, 20s);
  }

 private:
  std::string socket_;
};

// On a terminal: the question before writing, live rows that fit the width, and Ctrl+C that
// asks once before it stops every write.
TEST_F(BenchProcessTest, OnATerminalItAsksFirstAndCtrlCStopsOnlyWhenPressedTwice) {
  if (!Tmux::Present()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const Tmux tmux(Dir());
  const std::string code = Dir() + "/code";
  ASSERT_TRUE(tmux.Command("new-session -d -s bench -x 80 -y 24 \"env TERM=xterm " +
                           Environment().front() + " '" + Program() + "' --sim 8; echo \\$? > '" +
                           code + "'; sleep 30\""));
  ASSERT_TRUE(tmux.WaitForScreen("Найдено 8 приборов. Записать прошивку")) << tmux.Screen();
  tmux.Command("send-keys -t bench да Enter");
  ASSERT_TRUE(tmux.WaitForScreen("8 пишутся")) << tmux.Screen();
  tmux.Command("send-keys -t bench C-c");
  ASSERT_TRUE(tmux.WaitForScreen("Ctrl+C ещё раз в течение 5 с")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("% запись"), std::string::npos) << tmux.Screen();
  tmux.Command("send-keys -t bench C-c");
  ASSERT_TRUE(WaitFor([&] { return !Contents(code).empty(); }, 20s)) << tmux.Screen();
  EXPECT_EQ(Contents(code), "130\n");
  const std::string screen = tmux.Screen();
  std::istringstream lines(screen);
  std::size_t stopped_rows = 0;
  for (std::string line; std::getline(lines, line);) {
    // Each row's state, cut to the width.
    stopped_rows += line.starts_with(" sim-") && line.find("ПРЕРВАНО") != std::string::npos;
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    EXPECT_LT(characters, 80) << line;
  }
  EXPECT_EQ(stopped_rows, 8u) << screen;
  EXPECT_EQ(Count(Journal(), ",Остановлено оператором,"), 8u) << Journal();
}

TEST_F(BenchProcessTest, ASecondCopyIsRefused) {
  Child first("/bin/sh", Command({"--sim", "1", "--yes"}), std::nullopt, Environment());
  ASSERT_TRUE(WaitForInstanceLockFile(first.Pid(), 20s));
  const Finished second = Run({"--sim", "1", "--yes"});
  EXPECT_EQ(ExitCode(second.status), 2);
  EXPECT_EQ(second.err, "kr29-bench-demo: Вы пытаетесь запустить программу повторно\n");
  first.Signal(SIGTERM);
  EXPECT_TRUE(first.WaitForExit(20s));
}

// --trace DIR: a file per instrument, named by its port; a folder that cannot take them is
// refused before anything is sent.
TEST_F(BenchProcessTest, TracesEachInstrumentIntoAFileOfItsOwn) {
  const std::string traces = Dir() + "/traces";
  std::filesystem::create_directory(traces);
  const Finished run =
      Run({"--sim", "2", "--yes", "--plain", "--timer-floor-ms", "0", "--trace", traces});
  EXPECT_EQ(ExitCode(run.status), 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(traces)) {
    names.push_back(entry.path().filename().string());
    // The whole update went into it: every block, and the complete mark last.
    std::istringstream trace(Contents(entry.path().string()));
    const std::vector<std::string> sent = SentReports(trace);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), IsBlockReport), 6656) << names.back();
    EXPECT_EQ(LastStateMark(sent), 1) << names.back();
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string port = "sim-" + std::to_string(i + 1) + "-";
    EXPECT_TRUE(names[i].starts_with(port) && names[i].ends_with(".trace")) << names[i];
  }

  for (const std::string& unwritable : {Dir() + "/none", Program()}) {
    const Finished refused = Run({"--sim", "2", "--yes", "--trace", unwritable});
    EXPECT_EQ(ExitCode(refused.status), 2);
    EXPECT_NE(refused.err.find("cannot write the traces to " + unwritable + ": "),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_EQ(Count(Journal(), ",6656,Прошивка успешно,"), 2u) << Journal();
}

// --list --json: one object per instrument, as its found event, and nothing written.
TEST_F(BenchProcessTest, ListsAsJsonForScripts) {
  const Finished run = Run({"--sim", "2", "--list", "--json"});
  EXPECT_EQ(ExitCode(run.status), 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> listed;
  for (std::string line; std::getline(lines, line);) {
    listed.push_back(line);
  }
  ASSERT_EQ(listed.size(), 2u) << run.out;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string head =
        "{\"type\":\"found\",\"port\":\"sim-" + std::to_string(i + 1) + "\",\"node\":\"/";
    EXPECT_TRUE(listed[i].starts_with(head)) << listed[i];
    EXPECT_TRUE(listed[i].ends_with(
        "\",\"firmware\":\"F1.10\",\"state\":\"complete\",\"battery_mv\":3992}"))
        << listed[i];
    EXPECT_NE(listed[i].find("\",\"serial\":\""), std::string::npos) << listed[i];
  }
  EXPECT_EQ(Journal(), "");
}

// --journal reads back what the bench wrote, as the window's does: no instrument needed.
TEST_F(BenchProcessTest, PrintsTheJournalItWrote) {
  ASSERT_EQ(ExitCode(Run({"--sim", "2", "--yes", "--plain", "--timer-floor-ms", "0"}).status), 0);
  const Finished table = Run({"--journal"});
  EXPECT_EQ(ExitCode(table.status), 0) << table.err;
  EXPECT_EQ(Count(table.out, "Прошивка успешно"), 2u) << table.out;
  const Finished one = Run({"--journal", "123456789abcdef001230020", "--csv"});
  EXPECT_EQ(ExitCode(one.status), 0) << one.err;
  EXPECT_NE(one.out.find(",123456789ABCDEF001230020,"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("123456789ABCDEF001230010"), std::string::npos) << one.out;
  EXPECT_EQ(ExitCode(Run({"--journal", "--last", "0"}).status), 2);
}

}  // namespace
}  // namespace kr29::testing
