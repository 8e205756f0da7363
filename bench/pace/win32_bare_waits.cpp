// kr29_win32_bare_waits <count> [--own-loop]
// Waits on a high-resolution waitable timer set 10 ms ahead, count times, as the Windows
// window's timers do, and prints how late the waits ended: the system's share (Wine's, when
// run under it) of the time a block tick takes over its 10 ms. With --own-loop it waits as the
// window's own message loop does where the timer rounds to whole milliseconds: a message wait
// whose timeout ends 1.2 ms early, rounded down to whole milliseconds, the rest slept on
// NtDelayExecution; what that costs is Wine's own share of the window's CPU per tick.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

using Clock = std::chrono::steady_clock;

void WaitAsTheOwnLoop(Clock::time_point due) {
  using Delay = LONG(WINAPI*)(BOOLEAN, PLARGE_INTEGER);
  static const auto delay = reinterpret_cast<Delay>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
  const auto wait_ms = std::chrono::floor<std::chrono::milliseconds>(
      due - std::chrono::microseconds(1200) - Clock::now());
  MsgWaitForMultipleObjectsEx(0, nullptr,
                              static_cast<DWORD>(std::max<long long>(0, wait_ms.count())),
                              QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  LARGE_INTEGER relative{};
  relative.QuadPart =
      -std::chrono::duration_cast<std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>>(
           due - Clock::now())
           .count();
  if (relative.QuadPart < 0 && delay != nullptr) {
    delay(FALSE, &relative);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc >= 2 ? std::atoi(argv[1]) : 0;
  const bool own_loop = argc == 3 && std::string_view(argv[2]) == "--own-loop";
  if (count <= 0 || argc > 3 || (argc == 3 && !own_loop)) {
    std::fprintf(stderr, "usage: kr29_win32_bare_waits <count> [--own-loop]\n");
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
    if (own_loop) {
      WaitAsTheOwnLoop(due);
    } else {
      LARGE_INTEGER relative{};
      relative.QuadPart = -100'000;  // 10 ms in 100 ns units
      SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
      WaitForSingleObject(timer, INFINITE);
    }
    late_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - due).count());
  }
  CloseHandle(timer);
  std::sort(late_us.begin(), late_us.end());
  const double mean =
      std::accumulate(late_us.begin(), late_us.end(), 0.0) / static_cast<double>(late_us.size());
  std::printf(
      "  a bare 10 ms %s ended late by median %.0f us, mean %.0f us, p90 %.0f us (%d waits)\n",
      own_loop          ? "message wait with the rest slept"
      : high_resolution ? "high-resolution waitable timer wait"
                        : "plain waitable timer wait",
      late_us[late_us.size() / 2], mean, late_us[late_us.size() * 9 / 10], count);
  return 0;
}
