// The bench on the system's instruments: every one attached written at once.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/bench_options.h"
#include "app/bench_run.h"
#include "app/platform.h"
#include "app/update_journal_file.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  std::string error;
  const auto line = kr29::ParseBenchCommandLine(args, false, error);
  if (!line) {
    std::cerr << "kr29-bench: " << error << "\n" << kr29::kBenchUsage;
    return 2;
  }
  if (line->Help) {
    std::cout << kr29::kBenchUsage;
    return 0;
  }
  if (line->Version) {
    std::cout << "kr29-bench " << KR29_PROGRAM_VERSION << "\n";
    return 0;
  }
  const std::unique_ptr<kr29::HidBackend> backend = kr29::SystemHidBackend();
  return kr29::RunBench(*line, *backend, kr29::FlasherJournalName, "kr29-bench",
                        [&backend](const std::function<void()>& on_change) {
                          return std::shared_ptr<void>(backend->ListenForDeviceChanges(on_change));
                        });
}
