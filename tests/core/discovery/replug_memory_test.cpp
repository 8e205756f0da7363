// A bench plugs instrument after instrument into one running program: every re-plug starts a
// read thread, and one that is never joined keeps its stack (8 MB of address space and two
// maps) until the program ends. Ten thousand re-plugs run under an address-space limit and
// must leave the address space, the maps and the resident memory where they were.
// A binary of its own: the limit stays in this process.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/core/discovery/discovery_program.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KR29_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KR29_SHADOW_MEMORY 1
#endif
#endif

namespace kr29::testing {
namespace {

#ifndef KR29_SHADOW_MEMORY
struct Usage {
  long address_space_kb = 0;
  long resident_kb = 0;
  long maps = 0;
};

long StatusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      return std::stol(line.substr(name.size() + 1));
    }
  }
  ADD_FAILURE() << name << " missing from /proc/self/status";
  return 0;
}

// The last readers end on threads of their own and are joined once their ends are handed over;
// a thread still ending would show as a stack of its own.
void LetTheLastReadersEnd(DiscoveryProgram& p) {
  while (p.ui.WaitForCall(std::chrono::milliseconds(300))) {
    p.Settle();
  }
}

Usage Measure() {
  std::ifstream status_file("/proc/self/status");
  std::stringstream status;
  status << status_file.rdbuf();
  Usage usage;
  usage.address_space_kb = StatusField(status.str(), "VmSize");
  usage.resident_kb = StatusField(status.str(), "VmRSS");
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    ++usage.maps;
  }
  return usage;
}

#endif

TEST(Replug, TenThousandReplugsUnderAnAddressSpaceLimitLeaveTheProcessAsItWas) {
#ifdef KR29_SHADOW_MEMORY
  GTEST_SKIP() << "the sanitizer's shadow memory takes terabytes of address space: no "
                  "address-space limit can be set under it";
#else
  // Each thread may get an allocator arena of its own (64 MB of address space, reused by later
  // threads); how many depends on how many readers a busy machine lets overlap, not on the
  // re-plugs. One arena keeps the measure about the threads themselves.
  mallopt(M_ARENA_MAX, 1);
  DiscoveryProgram p;
  const auto replug = [&p] {
    const std::string path = p.Backend().PlugInstrument(p.instrument);
    p.Settle();
    ASSERT_NE(p.S.CurrentDevice, nullptr);
    ASSERT_TRUE(p.S.CurrentDevice->IsCheckedOut());
    p.Backend().Unplug(path);
    p.Settle();
    ASSERT_EQ(p.S.CurrentDevice, nullptr);
    p.view.Log.clear();
    p.view.Calls.clear();
  };
  for (int i = 0; i < 200; ++i) {  // the allocator's and the thread cache's first growth
    replug();
  }
  LetTheLastReadersEnd(p);
  const Usage before = Measure();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  const rlimit saved = limit;
  // Room for the program and for the readers of the last re-plugs that have not ended yet (on a
  // busy machine a few dozen may wait for a core), not for a thread stack per re-plug: kept,
  // those run out of it within about 130 re-plugs.
  limit.rlim_cur = static_cast<rlim_t>(before.address_space_kb + 1024 * 1024) * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);

  constexpr int kReplugs = 10'000;
  for (int i = 0; i < kReplugs && !::testing::Test::HasFatalFailure(); ++i) {
    replug();
  }
  LetTheLastReadersEnd(p);
  const Usage after = Measure();
  setrlimit(RLIMIT_AS, &saved);

  // Unjoined, the readers would keep 80 GB and 20,000 maps. The allocator may still reserve
  // an arena (64 MB) for a thread; what stays per re-plug is the old device object, about a
  // hundred bytes, kept for the removal report that it owes every later pass.
  EXPECT_LT(after.address_space_kb - before.address_space_kb, 128 * 1024);
  EXPECT_LT(after.maps - before.maps, 8);
  EXPECT_LT(after.resident_kb - before.resident_kb, 4 * 1024);
  std::printf("%d re-plugs: address space %+ld kB, maps %+ld, resident %+ld kB\n", kReplugs,
              after.address_space_kb - before.address_space_kb, after.maps - before.maps,
              after.resident_kb - before.resident_kb);
#endif
}

}  // namespace
}  // namespace kr29::testing
