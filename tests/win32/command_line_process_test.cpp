// What the programs answer on the command line, seen as a Windows user sees it: a GUI
// program has no console of its own, so its words go to the console it was started from,
// else into a box, and never nowhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/win32/program_processes.h"

namespace kr29::testing {
namespace {

const std::wstring kBoxClass = L"#32770";
const std::wstring kFormClass = L"TMForm";

// A console of this test's own, as a console window gives the programs started in it. The
// test's own output keeps going where it went.
class OwnConsole {
 public:
  OwnConsole() {
    FreeConsole();  // what it may have is no console a program could write to
    AllocConsole();
    for (int i = 0; i < 3; ++i) {
      SetStdHandle(kStreams[i], handles_[i]);
    }
  }
  ~OwnConsole() {
    // Letting go of a console closes the standard handles it finds.
    for (const DWORD stream : kStreams) {
      SetStdHandle(stream, nullptr);
    }
    FreeConsole();
    for (int i = 0; i < 3; ++i) {
      SetStdHandle(kStreams[i], handles_[i]);
    }
  }
  OwnConsole(const OwnConsole&) = delete;
  OwnConsole& operator=(const OwnConsole&) = delete;

 private:
  static constexpr DWORD kStreams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE handles_[3] = {GetStdHandle(kStreams[0]), GetStdHandle(kStreams[1]),
                        GetStdHandle(kStreams[2])};
};

// The whole text of this process's console, row after row.
std::wstring ConsoleText() {
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::wstring text;
  if (GetConsoleScreenBufferInfo(console, &info)) {
    text.resize(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y));
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), {0, 0},
                                &read);
    text.resize(read);
  }
  CloseHandle(console);
  return text;
}

// The text of a message box: its title and its children's texts.
std::wstring BoxText(HWND box) {
  std::wstring text = WindowText(box);
  for (const std::wstring& child : ChildTexts(box)) {
    text += L"\n" + child;
  }
  return text;
}

class CommandLineProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) {
      GTEST_SKIP() << "the boxes need a display: run under xvfb-run";
    }
  }

  // Started from Explorer: the box says `expected` and, once closed, the program ends with
  // `code`, having opened no window.
  static void ExpectBox(const std::wstring& arguments, const std::wstring& expected, DWORD code) {
    StartedProgram program(OwnDemo(), arguments, StartedProgram::Output::Nowhere);
    ASSERT_TRUE(program.Started());
    HWND box = WaitForWindow(program.Id(), kBoxClass);
    ASSERT_NE(box, nullptr) << "no box";
    EXPECT_NE(BoxText(box).find(expected), std::wstring::npos);
    EXPECT_FALSE(HasWindow(program.Id(), kFormClass));
    PostMessageW(box, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), code);
  }
};

TEST_F(CommandLineProcessTest, StartedFromExplorerTheAnswerIsABox) {
  const struct {
    const wchar_t* arguments;
    const wchar_t* said;
    DWORD code;
  } cases[] = {
      {L"--version", L"kr29-flasher-demo 0.1.0", 0},
      {L"--help", L"usage: kr29-flasher-demo", 0},
      // A file dropped on the program, or a word too many in a shortcut.
      {L"C:\\firmware.bin", L"unknown option C:\\firmware.bin", 2},
      {L"--latency-us x", L"--latency-us needs a whole number", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.arguments)));
    ExpectBox(c.arguments, c.said, c.code);
  }
}

TEST_F(CommandLineProcessTest, StartedFromAConsoleTheAnswerIsWrittenThere) {
  OwnConsole console;
  const std::wstring before = ConsoleText();
  StartedProgram program(OwnDemo(), L"--version", StartedProgram::Output::ConsoleOnly);
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.WaitForExit(), 0u);
  EXPECT_FALSE(HasWindow(program.Id(), kBoxClass));
  const std::wstring after = ConsoleText();
  EXPECT_NE(after.find(L"kr29-flasher-demo 0.1.0"), std::wstring::npos);
  EXPECT_NE(after.find(L"firmware image F1.23"), std::wstring::npos);
  EXPECT_EQ(before.find(L"kr29-flasher-demo 0.1.0"), std::wstring::npos);
}

}  // namespace
}  // namespace kr29::testing
