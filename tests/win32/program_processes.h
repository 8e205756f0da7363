#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/win32/display.h"

namespace kr29::testing {

// A program started from a test, ended (if still running) and its handles closed when the
// object goes.
class StartedProgram {
 public:
  // What the program's output may reach: the handles the system hands on (as a start from a
  // test runner), or none: only the console of this test (as a start from a console
  // window), or no console either (as a start from Explorer).
  enum class Output { AsHandedOn, ConsoleOnly, Nowhere };

  StartedProgram(const std::wstring& exe, const std::wstring& arguments = L"",
                 Output output = Output::AsHandedOn);
  // A console program whose standard handles are these, each inheritable.
  struct StandardHandles {
    HANDLE input;
    HANDLE output;
    HANDLE error;
  };
  StartedProgram(const std::wstring& exe, const std::wstring& arguments,
                 const StandardHandles& handles);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  DWORD Id() const { return info_.dwProcessId; }
  // The exit code once it has ended within `limit_ms`; STILL_ACTIVE otherwise.
  DWORD WaitForExit(DWORD limit_ms = 10000);
  bool IsRunning() { return WaitForExit(0) == STILL_ACTIVE; }
  void Kill();

 private:
  void Start(const std::wstring& exe, const std::wstring& arguments, STARTUPINFOW& startup,
             BOOL inherit, DWORD flags);

  PROCESS_INFORMATION info_{};
};

// The first visible top-level window of `process` with the class, within `limit_ms` (the
// first window in a new Wine prefix takes several seconds).
HWND WaitForWindow(DWORD process, const std::wstring& window_class, DWORD limit_ms = 30000);
bool HasWindow(DWORD process, const std::wstring& window_class);
std::wstring WindowText(HWND window);
// The texts of a window's children.
std::vector<std::wstring> ChildTexts(HWND window);

// Where this test program and the programs built beside it live.
std::wstring BuildFolder();
// A fresh empty folder for this test run.
std::wstring FreshFolder(const std::wstring& name);
// The app-data folder of the programs this test starts (their LOCALAPPDATA), new for the
// test: no journal in it yet.
const std::wstring& OwnAppData();
// The demo built beside this test, copied once into a folder of this test process's own: the
// guard is named for the program's path, so that a demo the user runs from this build never
// refuses the test's copy.
std::wstring OwnDemo();
// The same for the program `name` (for instance L"kr29-bench-demo.exe").
std::wstring OwnCopy(const std::wstring& name);

}  // namespace kr29::testing
