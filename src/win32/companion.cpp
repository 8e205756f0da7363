#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>

#include "app/platform.h"

namespace kr29 {

void EndCompanion() {
  const std::wstring image(CompanionImageName.begin(), CompanionImageName.end());
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return;
  }
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    // Windows image names compare without regard to case.
    if (entry.th32ProcessID == self || _wcsicmp(entry.szExeFile, image.c_str()) != 0) {
      continue;
    }
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      // Only starts the termination; the process may still be ending when this function returns.
      TerminateProcess(process, 1);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

}  // namespace kr29
#endif
