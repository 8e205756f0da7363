// The bench on the system's instruments: every one attached written at once.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/bench_options.h"
#include "app/update_journal_file.h"
#include "app/bench_run.h"
#include "linux/hidapi_backend.h"
#include "linux/udev_monitor.h"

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
  kr29::HidapiBackend backend;
  return kr29::RunBench(*line, backend, kr29::FlasherJournalName, "kr29-bench",
                        [](std::function<void()> on_change) {
                          return std::make_shared<kr29::UdevMonitor>(std::move(on_change));
                        });
}
