// The bench on simulated instruments: needs no hardware and no permissions.
#include <iostream>
#include <string>
#include <vector>

#include "app/bench_options.h"
#include "app/bench_run.h"
#include "app/update_journal_file.h"
#include "sim/demo/bench_sim_system.h"
#include "sim/demo/sim_fault.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  std::string error;
  const auto line = kr29::ParseBenchCommandLine(args, true, error);
  kr29::BenchSimSetup setup;
  if (line) {
    setup.Instruments = line->Simulated;
    setup.LatencyMicroseconds = line->LatencyMicroseconds;
    setup.SharedLinkMicroseconds = line->SharedLinkMicroseconds;
    for (const std::string& text : line->SimFaults) {
      const auto fault = kr29::ParseSimFault(text, line->Simulated, error);
      if (!fault) {
        break;
      }
      setup.Faults.push_back(*fault);
    }
  }
  if (!error.empty()) {
    std::cerr << "kr29-bench-demo: " << error << "\n" << kr29::kBenchUsage << kr29::kBenchDemoUsage;
    return 2;
  }
  if (line->Help) {
    std::cout << kr29::kBenchUsage << kr29::kBenchDemoUsage;
    return 0;
  }
  if (line->Version) {
    std::cout << "kr29-bench-demo " << KR29_PROGRAM_VERSION << "\n";
    return 0;
  }
  kr29::BenchSimSystem system(setup);
  return kr29::RunBench(
      *line, system.Backend(), kr29::DemoJournalName, "kr29-bench-demo",
      [&system](std::function<void()> on_change) { return system.Watch(std::move(on_change)); });
}
