/*
 * Detects another running copy by a semaphore named from the program's path: the first copy takes
 * its single count, a later one times out while it is held, and the handle stays in the program
 * state until ReleaseInstance.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include "app/instance_guard.h"
#include "app/platform.h"

namespace kr29 {

bool IsAlreadyRunning(ProgramState& S) {
  std::array<wchar_t, 256> path{};
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // On truncation the call fills the whole buffer; the name keeps its first 255 units.
  S.InstanceName = InstanceNameFromPath(
      Text(path.begin(), path.begin() + std::min<DWORD>(n, static_cast<DWORD>(path.size()))));
  const HANDLE semaphore =
      CreateSemaphoreW(nullptr, 1, 1, reinterpret_cast<LPCWSTR>(S.InstanceName.data()));
  // Without a semaphore to wait on, the answer is that a copy runs.
  if (semaphore == nullptr) {
    return true;
  }
  // Stored before the wait, so ReleaseInstance can close it whatever the outcome.
  S.InstanceSemaphore = reinterpret_cast<InstanceHandle>(semaphore);
  return WaitForSingleObject(semaphore, 50) != WAIT_OBJECT_0;
}

void ReleaseInstance(ProgramState& S) {
  if (!S.InstanceSemaphore) {
    return;
  }
  const auto semaphore = reinterpret_cast<HANDLE>(*S.InstanceSemaphore);
  if (S.InstanceReleaseCount > 0) {
    ReleaseSemaphore(semaphore, S.InstanceReleaseCount, nullptr);
  }
  CloseHandle(semaphore);
  S.InstanceSemaphore.reset();
}

}  // namespace kr29
#endif
