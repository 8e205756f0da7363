// kr29_win32_bare_waits <count>
// Waits on a high-resolution waitable timer set 10 ms ahead, count times, as the Windows
// window's timers do, and prints how late the waits ended: the system's share (Wine's, when
// run under it) of the time a block tick takes over its 10 ms.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int count = argc == 2 ? std::atoi(argv[1]) : 0;
  if (count <= 0) {
    std::fprintf(stderr, "usage: kr29_win32_bare_waits <count>\n");
    return 2;
  }
  bool high_resolution = true;
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (timer == nullptr) {
    high_resolution = false;
    timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  std::vector<double> late_us;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(10);
    LARGE_INTEGER relative{};
    relative.QuadPart = -100'000;  // 10 ms in 100 ns units
    SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    late_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - due).count());
  }
  CloseHandle(timer);
  std::sort(late_us.begin(), late_us.end());
  const double mean =
      std::accumulate(late_us.begin(), late_us.end(), 0.0) / static_cast<double>(late_us.size());
  std::printf(
      "  a bare 10 ms %s waitable timer wait ended late by median %.0f us, mean %.0f us, "
      "p90 %.0f us (%d waits)\n",
      high_resolution ? "high-resolution" : "plain", late_us[late_us.size() / 2], mean,
      late_us[late_us.size() * 9 / 10], count);
  return 0;
}
