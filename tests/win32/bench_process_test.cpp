// kr29-bench-demo.exe in processes of its own, its output redirected to files: its exit
// codes, plain and JSON lines with no escape byte, a second copy, and no writing unasked.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/bench_fault_run.h"
#include "tests/support/text_count.h"
#include "tests/win32/program_processes.h"

namespace kr29::testing {
namespace {

std::string Contents(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A run of the test's own copy with no console: stdin is NUL, stdout and stderr files.
class BenchRun {
 public:
  BenchRun(const std::wstring& arguments, const std::wstring& name)
      : out_path_(Folder() + L"\\" + name + L".out"),
        err_path_(Folder() + L"\\" + name + L".err"),
        input_(Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING)),
        output_(Inheritable(out_path_, GENERIC_WRITE, CREATE_ALWAYS)),
        error_(Inheritable(err_path_, GENERIC_WRITE, CREATE_ALWAYS)),
        program_(Program(), arguments, {input_, output_, error_}) {}
  ~BenchRun() {
    program_.Kill();
    for (HANDLE handle : {input_, output_, error_}) {
      CloseHandle(handle);
    }
  }
  BenchRun(const BenchRun&) = delete;
  BenchRun& operator=(const BenchRun&) = delete;

  DWORD WaitForExit() { return program_.WaitForExit(120000); }
  std::string Out() const { return Contents(out_path_); }
  std::string Err() const { return Contents(err_path_); }

  static std::string Journal() {
    return Contents(OwnAppData() + L"\\kr29-flasher\\demo-journal.csv");
  }

 private:
  static const std::wstring& Folder() {
    static const std::wstring folder = FreshFolder(L"kr29-bench-output");
    return folder;
  }
  // Copied once: the guard is named for the program's path.
  static const std::wstring& Program() {
    static const std::wstring copy = OwnCopy(L"kr29-bench-demo.exe");
    return copy;
  }

  std::wstring out_path_;
  std::wstring err_path_;
  HANDLE input_;
  HANDLE output_;
  HANDLE error_;
  StartedProgram program_;
};

// Every instrument written at the floor-free pace, plain lines asked for or not: exit 0,
// every record closed, and nothing in the file a terminal would take for a command.
TEST(BenchProcessTest, RedirectedItWritesEveryInstrumentInPlainLines) {
  for (const std::wstring plain : {L" --plain", L""}) {
    const std::size_t written_before = Count(BenchRun::Journal(), ",6656,Прошивка успешно,");
    BenchRun run(L"--sim 4 --yes --timer-floor-ms 0" + plain, L"plain");
    EXPECT_EQ(run.WaitForExit(), 0u) << run.Err();
    const std::string out = run.Out();
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(Count(out, "итог: Прошивка успешно (6656 блоков)"), 4u) << out;
    EXPECT_NE(out.find("итого: 4 найдено, 4 успешно, 0 пропущено, 0 не записано; код выхода 0"),
              std::string::npos)
        << out;
    EXPECT_EQ(Count(BenchRun::Journal(), ",6656,Прошивка успешно,") - written_before, 4u)
        << BenchRun::Journal();
  }
}

// Faults on 3 of 8 stop only those 3, none of them read as written, in JSON lines.
TEST(BenchProcessTest, JsonLinesForScriptsOfARunWithFaultsOnThreeOfEight) {
  const std::string options = kThreeOfEightFaulty;
  BenchRun run(std::wstring(options.begin(), options.end()), L"json");
  EXPECT_EQ(run.WaitForExit(), 1u) << run.Err();
  std::istringstream lines(run.Out());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("{\"type\":\"") && line.ends_with("}")) << line;
  }
  ExpectOnlyTheFaultyStopped(run.Out());
}

// One shot with a try left: the instrument unplugged in the middle of its write is written
// again in its new port.
TEST(BenchProcessTest, AOneShotRunWritesAnUnpluggedInstrumentAgainInItsNewPort) {
  const std::string options = kUnpluggedOneTriedAgain;
  BenchRun run(std::wstring(options.begin(), options.end()), L"replugged");
  EXPECT_EQ(run.WaitForExit(), 0u) << run.Err();
  ExpectTheUnpluggedOneWrittenAgain(run.Out());
}

// No console to ask on and no --yes: nothing is written, and the exit code says why.
TEST(BenchProcessTest, WithoutYesAndWithoutAConsoleNothingIsWritten) {
  const std::string journal_before = BenchRun::Journal();
  BenchRun run(L"--sim 2", L"unasked");
  EXPECT_EQ(run.WaitForExit(), 2u);
  EXPECT_NE(run.Err().find("без --yes и без терминала ничего не записывается"), std::string::npos)
      << run.Err();
  EXPECT_EQ(run.Out(), "");
  EXPECT_EQ(BenchRun::Journal(), journal_before);
}

TEST(BenchProcessTest, ASecondCopyIsRefused) {
  BenchRun first(L"--sim 1 --yes --plain", L"first");
  for (int wait = 0; wait < 600 && first.Out().find("запись начата") == std::string::npos; ++wait) {
    Sleep(50);
  }
  ASSERT_NE(first.Out().find("запись начата"), std::string::npos) << first.Err();
  BenchRun second(L"--sim 1 --yes", L"second");
  EXPECT_EQ(second.WaitForExit(), 2u);
  EXPECT_EQ(second.Err(), "kr29-bench-demo: Вы пытаетесь запустить программу повторно\n");
}

}  // namespace
}  // namespace kr29::testing
