#pragma once

#include <cstdint>

namespace kr29::bench {

// CPU time of the calling thread, and of the whole process, in nanoseconds.
std::int64_t ThreadCpuNs();
std::int64_t ProcessCpuNs();
// The calling thread's CPU time spent in the kernel, in nanoseconds: the kernel's own
// account, which on many kernels splits the exact total by sampling at the tick.
std::int64_t ThreadKernelNs();
// Monotonic wall-clock time in nanoseconds.
std::int64_t WallNs();
// The process's peak resident set so far (VmHWM), in megabytes.
double PeakResidentMb();
// The process's resident set now (VmRSS), in megabytes, and its open file descriptors.
double ResidentMb();
int OpenFileCount();

}  // namespace kr29::bench
