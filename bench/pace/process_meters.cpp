/*
 * Takes each reading afresh from the kernel's clocks, getrusage or /proc and keeps no state, so a
 * cost is the difference of two readings, the thread ones both taken on the same thread.
 */
#include "bench/pace/process_meters.h"

#include <sys/resource.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kr29::bench {

namespace {

std::int64_t Read(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// A line of /proc/self/status given in kB, in megabytes.
double StatusMb(const std::string& wanted) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == wanted) {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    // Skips the value and unit, so that the next word read is again a line's label.
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

}  // namespace

std::int64_t ThreadCpuNs() {
  return Read(CLOCK_THREAD_CPUTIME_ID);
}

std::int64_t ProcessCpuNs() {
  return Read(CLOCK_PROCESS_CPUTIME_ID);
}

std::int64_t ThreadKernelNs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  // Microseconds scaled up: 2 s and 5 us give 2'000'005'000 ns, always a multiple of 1'000.
  return (std::int64_t{usage.ru_stime.tv_sec} * 1'000'000 + usage.ru_stime.tv_usec) * 1'000;
}

std::int64_t WallNs() {
  return Read(CLOCK_MONOTONIC);
}

double PeakResidentMb() {
  // The colon belongs to the key, because the stream splits words only at whitespace.
  return StatusMb("VmHWM:");
}

double ResidentMb() {
  return StatusMb("VmRSS:");
}

int OpenFileCount() {
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  // Less the one the listing itself holds open.
  return static_cast<int>(std::distance(begin(entries), end(entries))) - 1;
}

}  // namespace kr29::bench
