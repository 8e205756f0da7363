/*
 * Starts the programs under test as processes of their own and watches them from outside, through
 * their process id, windows and exit code. Both constructors end in one start routine, which first
 * points LOCALAPPDATA at a folder of the tests' own; the handles it gets stay with the object
 * until its destructor ends the process. The window helpers find a top-level window by process and
 * class and read its texts, while the folder helpers supply the paths and program copies.
 */
#include "tests/win32/program_processes.h"

#include <array>

namespace kr29::testing {

StartedProgram::StartedProgram(const std::wstring& exe, const std::wstring& arguments,
                               Output output) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != Output::AsHandedOn) {
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three none
  }
  Start(exe, arguments, startup, FALSE, output == Output::Nowhere ? DETACHED_PROCESS : 0);
}

StartedProgram::StartedProgram(const std::wstring& exe, const std::wstring& arguments,
                               const StandardHandles& handles) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input;
  startup.hStdOutput = handles.output;
  startup.hStdError = handles.error;
  // The handles reach the program only if they are inheritable themselves as well as passed with
  // TRUE here.
  Start(exe, arguments, startup, TRUE, 0);
}

void StartedProgram::Start(const std::wstring& exe, const std::wstring& arguments,
                           STARTUPINFOW& startup, BOOL inherit, DWORD flags) {
  // Must come before CreateProcessW: with no environment block given, the program receives a copy
  // of this process's variables as they are then.
  OwnAppData();
  // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
  // into this buffer, so it has to be a modifiable string.
  std::wstring command_line = L"\"" + exe + L"\" " + arguments;
  if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, inherit, flags, nullptr,
                      nullptr, &startup, &info_)) {
    info_ = {};
  }
}

StartedProgram::~StartedProgram() {
  if (!Started()) {
    return;
  }
  Kill();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

// Gives STILL_ACTIVE (259) both for a program that never started and for one still running at the
// limit, so a comparison with an expected code fails in either case.
DWORD StartedProgram::WaitForExit(DWORD limit_ms) {
  if (!Started()) {
    return STILL_ACTIVE;
  }
  WaitForSingleObject(info_.hProcess, limit_ms);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

void StartedProgram::Kill() {
  if (Started() && IsRunning()) {
    TerminateProcess(info_.hProcess, 99);
    // TerminateProcess returns before the process is gone, hence the wait.
    WaitForSingleObject(info_.hProcess, 10000);
  }
}

namespace {

struct WindowSearch {
  DWORD process;
  const std::wstring& window_class;
  HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM search_address) {
  auto& search = *reinterpret_cast<WindowSearch*>(search_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  std::array<wchar_t, 256> name{};
  GetClassNameW(window, name.data(), static_cast<int>(name.size()));
  if (owner == search.process && IsWindowVisible(window) && search.window_class == name.data()) {
    search.found = window;
    // Stopping early makes EnumWindows itself return FALSE, so callers look at `found` instead.
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectText(HWND window, LPARAM texts_address) {
  reinterpret_cast<std::vector<std::wstring>*>(texts_address)->push_back(WindowText(window));
  return TRUE;
}

}  // namespace

bool HasWindow(DWORD process, const std::wstring& window_class) {
  WindowSearch search{process, window_class};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr;
}

// Looks at least once, even with a limit of 0, then about every 20 ms.
HWND WaitForWindow(DWORD process, const std::wstring& window_class, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  do {
    WindowSearch search{process, window_class};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      return search.found;
    }
    Sleep(20);
  } while (GetTickCount64() < deadline);
  return nullptr;
}

std::wstring WindowText(HWND window) {
  // One extra place for the terminator: a title of 5 characters gets 6, and the resize to the
  // returned 5 drops it again.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::vector<std::wstring> ChildTexts(HWND window) {
  std::vector<std::wstring> texts;
  EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

std::wstring BuildFolder() {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring folder(path.data(), n);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// The same name gives the same folder throughout one process, and an existing folder keeps its
// contents.
std::wstring FreshFolder(const std::wstring& name) {
  std::array<wchar_t, MAX_PATH> temp{};
  GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  const std::wstring folder =
      std::wstring(temp.data()) + name + L"-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

const std::wstring& OwnAppData() {
  // The programs of one test share an update journal of their own, new for the test: a record
  // left open by another test's stopped update would have the demo's instrument marked for a
  // reload (the demo's instrument has one serial number in every run).
  static const std::wstring app_data = [] {
    const std::wstring folder = FreshFolder(L"kr29-test-appdata");
    // Process ids recur, so the folder may still hold journals from an earlier run.
    for (const wchar_t* journal : {L"journal.csv", L"demo-journal.csv"}) {
      DeleteFileW((folder + L"\\kr29-flasher\\" + journal).c_str());
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str());
    return folder;
  }();
  return app_data;
}

std::wstring OwnDemo() {
  // Copied once per process; a later copy would have to overwrite a program that may be running.
  static const std::wstring copy = OwnCopy(L"kr29-flasher-demo.exe");
  return copy;
}

std::wstring OwnCopy(const std::wstring& name) {
  const std::wstring to = FreshFolder(L"kr29-test-programs") + L"\\" + name;
  CopyFileW((BuildFolder() + L"\\" + name).c_str(), to.c_str(), FALSE);
  return to;
}

}  // namespace kr29::testing
