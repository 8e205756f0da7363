// A whole update and a single exchange on the simulated instrument, in virtual time: what
// is measured is the program's own work per block, not the 1 ms timer interval.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "device/commands.h"
#include "device/exchange.h"
#include "tests/support/sim_program/sim_program.h"

namespace {

using kr29::testing::SimProgram;

void FullUpdate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<SimProgram>();
    state.ResumeTiming();
    if (!program->RunUpdate() || !program->Instrument.UpdateCompleted()) {
      state.SkipWithError("the update did not complete");
      break;
    }
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
  state.counters["blocks"] = benchmark::Counter(6656.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(FullUpdate)->Unit(benchmark::kMillisecond);

void OneExchange(benchmark::State& state) {
  SimProgram program;
  program.Instrument.KeepTraceInMemory(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kr29::ExchangeCommand(program.S, kr29::CmdReadBattery, 0));
  }
}
BENCHMARK(OneExchange);

}  // namespace

BENCHMARK_MAIN();
