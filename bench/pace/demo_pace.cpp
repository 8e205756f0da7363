// kr29_demo_pace <kr29-flasher-demo> <latency-us> [launcher...]
// Runs the demo's scripted update as a whole process (offscreen, default timer floor; through
// the launcher when one is given, `wine` for the Windows demo) and
// reads its trace: the wait from each block's reply to the next block, the completion
// mark's distance from the last block, the update's wall time against its floor of
// 6657 ticks x 10 ms plus the link's time for its transfers, and the process's peak
// resident memory and CPU. Meanwhile it waits on a bare 10 ms timer of its own, again and
// again: how late those waits end is this machine's share of the update's time over its floor.
// With KR29_WINESERVER_PID set, also the CPU that Wine's server spent meanwhile.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bench/pace/other_process_cpu.h"
#include "bench/pace/traced_update.h"

extern char** environ;

namespace {

constexpr double kFloorTicks = 6657;
constexpr double kTickUs = 10'000;

double Percentile(std::vector<std::int64_t> values, double p) {
  std::sort(values.begin(), values.end());
  return static_cast<double>(values[static_cast<std::size_t>(p * (values.size() - 1))]);
}

double Mean(const std::vector<std::int64_t>& values) {
  return static_cast<double>(std::accumulate(values.begin(), values.end(), std::int64_t{0})) /
         static_cast<double>(values.size());
}

std::int64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1'000;
}

// Waits for a timerfd set 10 ms ahead, as the window's timers do, until stopped, and keeps
// how late each wait ended, in microseconds.
class BareTimerWaits {
 public:
  BareTimerWaits()
      : thread_([this] {
          prctl(PR_SET_TIMERSLACK, 1UL);
          const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
          if (fd < 0) {
            return;
          }
          while (!stop_) {
            const std::int64_t due_us = MonotonicUs() + 10'000;
            itimerspec expiry{};
            expiry.it_value.tv_sec = static_cast<time_t>(due_us / 1'000'000);
            expiry.it_value.tv_nsec = static_cast<long>(due_us % 1'000'000 * 1'000);
            timerfd_settime(fd, TFD_TIMER_ABSTIME, &expiry, nullptr);
            std::uint64_t expirations = 0;
            if (read(fd, &expirations, sizeof expirations) == sizeof expirations) {
              late_us_.push_back(MonotonicUs() - due_us);
            }
          }
          close(fd);
        }) {}
  ~BareTimerWaits() { Stop(); }
  BareTimerWaits(const BareTimerWaits&) = delete;
  BareTimerWaits& operator=(const BareTimerWaits&) = delete;

  const std::vector<std::int64_t>& Stop() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    return late_us_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::int64_t> late_us_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kr29_demo_pace <kr29-flasher-demo> <latency-us> [launcher...]\n");
    return 2;
  }
  const std::string latency = argv[2];
  const double latency_us = std::stod(latency);
  const std::string trace_path =
      (std::filesystem::temp_directory_path() / ("kr29-demo-pace-" + latency + ".jsonl")).string();
  std::vector<std::string> args(argv + 3, argv + argc);
  for (const char* arg : std::initializer_list<const char*>{
           argv[1], "--press-update", "--exit-when-done", "--no-sim-window", "--latency-us",
           argv[2], "--trace", trace_path.c_str()}) {
    args.emplace_back(arg);
  }
  std::vector<char*> child_argv;
  for (std::string& arg : args) {
    child_argv.push_back(arg.data());
  }
  child_argv.push_back(nullptr);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* server = std::getenv("KR29_WINESERVER_PID");
  const double server_before = server != nullptr ? kr29::bench::CpuSecondsOf(server) : -1;
  BareTimerWaits bare_waits;
  pid_t pid = 0;
  if (posix_spawnp(&pid, child_argv[0], nullptr, nullptr, child_argv.data(), environ) != 0) {
    std::perror("posix_spawnp");
    return 1;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::vector<std::int64_t> bare_late_us = bare_waits.Stop();
  const double server_after = server != nullptr ? kr29::bench::CpuSecondsOf(server) : -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the demo did not end its update with success\n");
    return 1;
  }

  // The update runs from its first exchange (the option bits, 19) to the mark's reply.
  const std::vector<kr29::bench::Transfer> trace = kr29::bench::ReadTrace(trace_path);
  const kr29::bench::TracedUpdate update = kr29::bench::ReadUpdate(trace);
  if (!update.Whole()) {
    std::fprintf(stderr, "the trace does not hold a whole update\n");
    return 1;
  }
  const std::vector<std::int64_t>& gaps = update.gaps;
  const std::size_t start = update.start;
  const std::size_t end = update.end;
  const std::int64_t first_block = update.first_block_us;
  const std::int64_t last_block_reply = update.last_block_reply_us;
  const std::int64_t mark = update.mark_us;
  // Each record is taken after its transfer's latency: the first one's is added back.
  const double count = static_cast<double>(end - start + 1);
  const double wall_us = static_cast<double>(trace[end].t_us - trace[start].t_us) + latency_us;
  const double floor_us = kFloorTicks * kTickUs + count * latency_us;
  std::printf(
      "latency %s us per transfer: update %.3f s, floor %.3f s (6657 x 10 ms + %.0f "
      "transfers x %s us), ratio %.4f\n",
      latency.c_str(), wall_us / 1e6, floor_us / 1e6, count, latency.c_str(), wall_us / floor_us);
  std::printf(
      "  reply to next block: min %.3f ms, median %.3f ms, p90 %.3f ms, p99 %.3f ms, "
      "max %.3f ms; below 10 ms: %ld\n",
      Percentile(gaps, 0) / 1e3, Percentile(gaps, 0.5) / 1e3, Percentile(gaps, 0.9) / 1e3,
      Percentile(gaps, 0.99) / 1e3, Percentile(gaps, 1) / 1e3,
      std::count_if(gaps.begin(), gaps.end(), [](std::int64_t g) { return g < 10'000; }));
  // From the first block to the last one's reply: 6655 waits of at least 10 ms each.
  const double block_span_us = static_cast<double>(last_block_reply - first_block);
  std::printf("  blocks: %.3f s from the first to the last one's reply, %.4f x 6655 x 10 ms\n",
              block_span_us / 1e6, block_span_us / (6655 * kTickUs));
  const double over_floor_per_tick_us = (wall_us - floor_us) / kFloorTicks;
  if (bare_late_us.empty()) {
    std::printf("  over the floor per tick: %.0f us; no bare timer waits measured\n",
                over_floor_per_tick_us);
  } else {
    std::printf(
        "  over the floor per tick: %.0f us; meanwhile a bare 10 ms timer wait ended late by "
        "median %.0f us, mean %.0f us (%zu waits)\n",
        over_floor_per_tick_us, Percentile(bare_late_us, 0.5), Mean(bare_late_us),
        bare_late_us.size());
  }
  std::printf("  completion mark %.3f ms after the last block's reply\n",
              static_cast<double>(mark - last_block_reply) / 1e3);
  std::printf("  process: peak resident %.1f MB, CPU %.3f s user + %.3f s system\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6,
              static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6);
  if (server_before >= 0 && server_after >= 0) {
    std::printf("  Wine's server meanwhile: CPU %.3f s\n", server_after - server_before);
  }
  std::filesystem::remove(trace_path);
  return 0;
}
