// The bench on simulated instruments: needs no hardware and no permissions.
#include <array>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include "app/bench_options.h"
#include "app/bench_run.h"
#include "app/update_journal_file.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/demo/demo_clocks.h"
#include "sim/instrument/simulated_instrument.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  std::string error;
  const auto line = kr29::ParseBenchCommandLine(args, true, error);
  if (!line) {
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
  // The instruments' latency is one of their clock's stretched milliseconds.
  kr29::LatencyClock clock(line->LatencyMicroseconds);
  // Before the backend, which lets go of them when it goes.
  std::deque<kr29::SimulatedInstrument> instruments;
  kr29::SimulatedHidBackend backend;
  for (int k = 1; k <= line->Simulated; ++k) {
    kr29::SimulatedInstrument& instrument = instruments.emplace_back(clock);
    instrument.SetLatency(line->LatencyMicroseconds > 0 ? 1 : 0);
    instrument.KeepTraceInMemory(false);
    std::array<std::uint8_t, 12> serial{0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB,
                                        0xED, 0x0F, 0x10, 0x32, 0x54, 0x76};
    serial[10] = static_cast<std::uint8_t>(k >> 8);
    serial[11] = static_cast<std::uint8_t>(k);
    instrument.SetSerialNumber(serial);
    backend.PlugInstrument(instrument, "sim-" + std::to_string(k));
  }
  return kr29::RunBench(*line, backend, kr29::DemoJournalName, "kr29-bench-demo");
}
