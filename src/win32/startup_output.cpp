#include "app/platform.h"

#include <windows.h>

#include <string>

#include "win32/wide_text.h"

namespace kr29 {

namespace {

// Writes `text` to `handle` if it leads anywhere: a console takes it as UTF-16, a file or a
// pipe as the UTF-8 bytes. False where it leads nowhere.
bool WriteTo(HANDLE handle, const std::string& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      GetFileType(handle) == FILE_TYPE_UNKNOWN) {
    return false;
  }
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = FromUtf8(text);
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
           0;
  }
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

// A GUI program gets no console of its own: it borrows the one it was started from, if any
// (some systems hand it that console already: then it is refused as attached).
bool WriteToParentConsole(const std::string& text) {
  const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  if (!attached && GetLastError() != ERROR_ACCESS_DENIED) {
    return false;
  }
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  const bool written = WriteTo(console, text);
  if (console != INVALID_HANDLE_VALUE) {
    CloseHandle(console);
  }
  if (attached) {
    FreeConsole();
  }
  return written;
}

}  // namespace

// Where the output was redirected, it goes there; else to the console the program was
// started from; else, started from Explorer or a shortcut, into a box, so that the user
// sees it either way.
void SayBeforeWindow(std::string_view program, const std::string& out, const std::string& err) {
  std::string unsaid;
  for (const auto& [text, stream] :
       {std::pair{&out, STD_OUTPUT_HANDLE}, {&err, STD_ERROR_HANDLE}}) {
    if (!text->empty() && !WriteTo(GetStdHandle(stream), *text)) {
      unsaid += *text;
    }
  }
  if (unsaid.empty() || WriteToParentConsole(unsaid)) {
    return;
  }
  MessageBoxW(nullptr, FromUtf8(unsaid).c_str(), FromUtf8(program).c_str(),
              MB_OK | (err.empty() ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace kr29
