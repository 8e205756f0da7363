// Both programs on the command line, as processes of their own: what they answer without a
// window, and how they refuse to start where no window can open.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/app/process_helpers.h"
#include "tests/app/unusable_x_display.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

struct Program {
  std::string name;
  std::string path;
};

std::vector<Program> Programs() {
  std::vector<Program> programs = {{"kr29-flasher-demo", KR29_DEMO_PROGRAM}};
#ifdef KR29_FLASHER_PROGRAM
  programs.push_back({"kr29-flasher", KR29_FLASHER_PROGRAM});
#endif
  return programs;
}

int ExitCode(const Finished& finished) {
  if (!finished.status || !WIFEXITED(*finished.status)) {
    return -1;
  }
  return WEXITSTATUS(*finished.status);
}

TEST(CommandLineProcessTest, VersionAndHelpGoToStdoutAndNeedNoWindowNorTheGuard) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const std::string copy = CopyExecutable(program.path, dir.Path(), program.name);
    // A copy holds the guard: the answers come all the same, without the refusal box.
    const OwnUser user;
    Child running(copy, {copy}, user.Uid(), user.Environment());
    ASSERT_TRUE(WaitForInstanceLockFile(running.Pid(), 20s));

    // No display either: nothing of the window is needed.
    const Finished version =
        RunToEnd({copy, "--version"}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(ExitCode(version), 0);
    EXPECT_EQ(version.out.rfind(program.name + " " KR29_PROGRAM_VERSION "\n", 0), 0u)
        << version.out;
    EXPECT_NE(version.out.find("firmware image " KR29_IMAGE_VERSION), std::string::npos)
        << version.out;
    EXPECT_NE(version.out.find("SHA-256 " KR29_IMAGE_SHA256), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");

    const Finished help = RunToEnd({copy, "--help"});
    EXPECT_EQ(ExitCode(help), 0);
    EXPECT_EQ(help.out.rfind("usage: " + program.name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--trace FILE"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(running.Running());
  }
}

TEST(CommandLineProcessTest, AnUnknownOptionIsRefusedWithTheUsage) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const Finished refused = RunToEnd({program.path, "--bogus"});
    EXPECT_EQ(ExitCode(refused), 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("unknown option --bogus"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("usage: " + program.name), std::string::npos) << refused.err;
  }
}

// Also where a display is named but nothing answers there, or it takes the connection and
// then drops it or never answers: the toolkit would abort, or wait without end.
TEST(CommandLineProcessTest, WithoutADisplayBothSaySoAndExitWithTwo) {
  TempDir runtime;
  const UnusableXDisplay dropping(UnusableXDisplay::Conduct::ClosesAtOnce);
  const UnusableXDisplay silent(UnusableXDisplay::Conduct::NeverAnswers);
  const std::vector<std::vector<std::string>> headless = {
      {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
      {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"},
      {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DISPLAY=:127"},
      {"DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR=" + runtime.Path(),
       "WAYLAND_DISPLAY=wayland-9"},
      {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DISPLAY=" + dropping.Display()},
      {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DISPLAY=" + silent.Display()},
  };
  for (const Program& program : Programs()) {
    for (const auto& environment : headless) {
      SCOPED_TRACE(program.name + " " + environment.back());
      const Finished refused = RunToEnd({program.path}, environment);
      EXPECT_EQ(ExitCode(refused), 2);
      EXPECT_NE(refused.err.find("needs a graphical session"), std::string::npos) << refused.err;
      EXPECT_EQ(refused.err.find("Reinstalling"), std::string::npos) << refused.err;
      EXPECT_EQ(refused.err.find("xvfb-run -a -s '-screen 0 1280x1024x24' kr29-flasher-demo") !=
                    std::string::npos,
                program.name == "kr29-flasher-demo")
          << refused.err;
    }
  }
}

// A trace that cannot be written is no trace at all: the program says why, on stderr and in
// a box, opens no window and ends with 2 once the box is closed. A FIFO with no reader is
// refused too, unopened, where opening it would block.
TEST(CommandLineProcessTest, ATraceThatCannotBeWrittenKeepsTheProgramFromStarting) {
  TempDir dir;
  const std::string fifo = dir.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string traces[] = {dir.Path() + "/no/such/folder/t.jsonl", fifo, dir.Path()};
  for (const Program& program : Programs()) {
    for (const std::string& trace : traces) {
      SCOPED_TRACE(program.name + " --trace " + trace);
      const std::string err = dir.Path() + "/err";
      Child refused("/bin/sh", {"/bin/sh", "-c", "exec \"$0\" --trace \"$1\" 2>\"$2\"",
                                program.path, trace, err});
      const auto said = [&] {
        std::ifstream in(err);
        return std::string{std::istreambuf_iterator<char>(in), {}};
      };
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      const std::string reason = program.name + ": cannot write the trace to " + trace + ": ";
      while (said().find(reason) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
      }
      EXPECT_NE(said().find(reason), std::string::npos) << said();
      // The box waits; the guard, and so the window, never came.
      std::this_thread::sleep_for(200ms);
      EXPECT_TRUE(refused.Running());
      EXPECT_EQ(HoldsInstanceLock(refused.Pid()), std::nullopt);
      refused.Signal(SIGTERM);
      EXPECT_EQ(ExitCode({refused.WaitForExit(20s), "", ""}), 2);
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

#ifdef KR29_FLASHER_PROGRAM
// On a machine without the instrument the trace stays empty, but it is there from the start.
TEST(CommandLineProcessTest, TheRealProgramWritesItsTraceWhereItIsTold) {
  const OwnUser user;
  // A folder the program's user may write to.
  const std::string trace = user.WritableDir() + "/trace.jsonl";
  Child flasher(KR29_FLASHER_PROGRAM, {KR29_FLASHER_PROGRAM, "--trace", trace}, user.Uid(),
                user.Environment());
  ASSERT_TRUE(WaitForInstanceLockFile(flasher.Pid(), 20s));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(trace) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(std::filesystem::exists(trace));
  flasher.Signal(SIGTERM);
  const auto status = flasher.WaitForExit(20s);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}
#endif

}  // namespace
}  // namespace kr29::testing
