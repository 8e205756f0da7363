// Many instruments written at once by the bench's own slot threads and timers, against one,
// at the real pace on real clocks: each instrument's time for its first blocks, the smallest
// reply-to-next-block gap, and the process's CPU, resident memory and descriptors.
//
//   kr29_parallel_bench [BLOCKS]   every case, each in a process of its own, and the table
//   kr29_parallel_bench --case N LATENCY_US SHARED BLOCKS
//                                  one case: one line of figures
//
// A case stops the bench (as SIGTERM does) once every instrument has had BLOCKS blocks: a
// whole update is 6656 blocks, and each block's cost is the same from the first to the last.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "app/bench_options.h"
#include "app/bench_run.h"
#include "app/update_journal_file.h"
#include "bench/pace/process_meters.h"
#include "device/commands.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/demo/demo_clocks.h"
#include "sim/instrument/simulated_instrument.h"

namespace {

using kr29::bench::WallNs;

struct Case {
  int Instruments = 1;
  int LatencyUs = 500;
  bool SharedLink = false;
  int Blocks = 1500;
};

struct Figures {
  double SlowestSeconds = 0;  // the slowest instrument's first blocks
  double MinGapMs = 0;
  double CpuPercent = 0;  // of one core, the whole process
  double ResidentMb = 0;
  int Descriptors = 0;
};

// One instrument's blocks as its slot thread sends them.
struct BlockMeter {
  std::int64_t FirstSendNs = -1;
  std::int64_t LastReplyNs = -1;
  std::int64_t MinGapNs = std::numeric_limits<std::int64_t>::max();
  std::int64_t ElapsedNs = 0;
  int Replies = 0;
  bool InBlock = false;
};

// The whole process at the moment the last instrument had its blocks.
class CaseMeter {
 public:
  CaseMeter(int instruments, int blocks) : instruments_(instruments), blocks_(blocks) {}

  void Watch(kr29::SimulatedInstrument& instrument, BlockMeter& meter) {
    instrument.OnTransfer = [this, &meter](kr29::SimulatedInstrument::TransferStage stage,
                                           const kr29::Report& bytes, bool) {
      using Stage = kr29::SimulatedInstrument::TransferStage;
      const std::int64_t now = WallNs();
      if (stage == Stage::BeforeSend) {
        meter.InBlock = bytes[kr29::kCommandByte] == kr29::CmdWriteBlock;
        if (!meter.InBlock) {
          meter.LastReplyNs = -1;
        } else if (meter.LastReplyNs >= 0) {
          meter.MinGapNs = std::min(meter.MinGapNs, now - meter.LastReplyNs);
        } else if (meter.FirstSendNs < 0) {
          meter.FirstSendNs = now;
          Started();
        }
      } else if (stage == Stage::AfterGet && meter.InBlock) {
        meter.LastReplyNs = now;
        if (++meter.Replies == blocks_) {
          meter.ElapsedNs = now - meter.FirstSendNs;
          Reached();
        }
      }
    };
  }

  double CpuPercent() const { return 100.0 * double(cpu_ns_) / double(wall_ns_); }
  double ResidentMb() const { return resident_mb_; }
  int Descriptors() const { return descriptors_; }

 private:
  void Started() {
    std::int64_t none = -1;
    if (start_wall_ns_.compare_exchange_strong(none, WallNs())) {
      start_cpu_ns_ = kr29::bench::ProcessCpuNs();
    }
  }
  void Reached() {
    if (++reached_ == instruments_) {
      cpu_ns_ = kr29::bench::ProcessCpuNs() - start_cpu_ns_;
      wall_ns_ = WallNs() - start_wall_ns_;
      resident_mb_ = kr29::bench::ResidentMb();
      descriptors_ = kr29::bench::OpenFileCount();
      kill(getpid(), SIGTERM);
    }
  }

  const int instruments_;
  const int blocks_;
  std::atomic<int> reached_ = 0;
  std::atomic<std::int64_t> start_wall_ns_ = -1;
  std::atomic<std::int64_t> start_cpu_ns_ = 0;
  std::int64_t cpu_ns_ = 0;
  std::int64_t wall_ns_ = 1;
  double resident_mb_ = 0;
  int descriptors_ = 0;
};

Figures RunCase(const Case& run) {
  std::mutex link;
  kr29::LatencyClock clock(run.LatencyUs, kr29::LatencyClock::Ending::Slept,
                           run.SharedLink ? &link : nullptr);
  CaseMeter meter(run.Instruments, run.Blocks);
  std::deque<BlockMeter> blocks(static_cast<std::size_t>(run.Instruments));
  // Before the backend, which lets go of them when it goes.
  std::deque<kr29::SimulatedInstrument> instruments;
  kr29::SimulatedHidBackend backend;
  for (int k = 1; k <= run.Instruments; ++k) {
    kr29::SimulatedInstrument& instrument = instruments.emplace_back(clock);
    instrument.SetLatency(1);
    instrument.KeepTraceInMemory(false);
    instrument.SetSerialNumber(kr29::InstrumentModel::NumberedSerial(k));
    meter.Watch(instrument, blocks[static_cast<std::size_t>(k - 1)]);
    backend.PlugInstrument(instrument, "sim-" + std::to_string(k));
  }
  kr29::BenchCommandLine line;
  line.Output = kr29::BenchOutput::Plain;
  line.Yes = true;
  line.Simulated = run.Instruments;
  // The bench's own lines would only slow it: they go nowhere.
  std::ofstream nowhere("/dev/null");
  std::streambuf* const shown = std::cout.rdbuf(nowhere.rdbuf());
  kr29::RunBench(line, backend, kr29::DemoJournalName, "kr29_parallel_bench");
  std::cout.rdbuf(shown);

  Figures figures;
  std::int64_t min_gap = std::numeric_limits<std::int64_t>::max();
  for (const BlockMeter& one : blocks) {
    figures.SlowestSeconds = std::max(figures.SlowestSeconds, double(one.ElapsedNs) / 1e9);
    min_gap = std::min(min_gap, one.MinGapNs);
  }
  figures.MinGapMs = double(min_gap) / 1e6;
  figures.CpuPercent = meter.CpuPercent();
  figures.ResidentMb = meter.ResidentMb();
  figures.Descriptors = meter.Descriptors();
  return figures;
}

Figures RunChild(const std::string& self, const Case& run) {
  const std::string command = self + " --case " + std::to_string(run.Instruments) + " " +
                              std::to_string(run.LatencyUs) + " " + (run.SharedLink ? "1" : "0") +
                              " " + std::to_string(run.Blocks);
  Figures figures;
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr ||
      std::fscanf(child, "%lf %lf %lf %lf %d", &figures.SlowestSeconds, &figures.MinGapMs,
                  &figures.CpuPercent, &figures.ResidentMb, &figures.Descriptors) != 5) {
    std::cerr << "kr29_parallel_bench: no figures from: " << command << "\n";
    std::exit(1);
  }
  pclose(child);
  return figures;
}

// One table row; `alone` is the same link's N = 1.
void PrintRow(const char* link, const Case& run, const Figures& figures, const Figures& alone) {
  const int n = run.Instruments;
  const int others = std::max(n - 1, 1);
  std::printf("| %s | %2d | %7.2f | %5.3f | %6.2f | %5.2f | %5.2f | %5.2f |\n", link, n,
              figures.SlowestSeconds, figures.SlowestSeconds / alone.SlowestSeconds,
              figures.MinGapMs, figures.CpuPercent / n,
              n == 1 ? 0.0 : (figures.ResidentMb - alone.ResidentMb) / others,
              n == 1 ? 0.0 : double(figures.Descriptors - alone.Descriptors) / others);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() == 6 && args[1] == "--case") {
    const Case run{std::stoi(args[2]), std::stoi(args[3]), args[4] == "1", std::stoi(args[5])};
    const Figures f = RunCase(run);
    std::printf("%.6f %.4f %.4f %.3f %d\n", f.SlowestSeconds, f.MinGapMs, f.CpuPercent,
                f.ResidentMb, f.Descriptors);
    return 0;
  }
  const int blocks = args.size() == 2 ? std::stoi(args[1]) : 1500;
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  std::printf("%d blocks per instrument (a whole update: 6656), 0.5 ms per transfer\n", blocks);
  std::printf(
      "| link | N | time, s | x N=1 | min gap, ms | CPU %% of a core per instrument | "
      "RSS MB per added instrument | fds per added instrument |\n"
      "|---|---|---|---|---|---|---|---|\n");
  const Figures alone = RunChild(self, {1, 500, false, blocks});
  PrintRow("parallel", {1, 500, false, blocks}, alone, alone);
  for (const int n : {2, 4, 8, 16}) {
    const Case run{n, 500, false, blocks};
    PrintRow("parallel", run, RunChild(self, run), alone);
  }
  // One lock for every transfer at 0.5 ms each: 1 ms of the link per block.
  const Figures shared_alone = RunChild(self, {1, 500, true, blocks});
  PrintRow("one lock", {1, 500, true, blocks}, shared_alone, shared_alone);
  for (const int n : {8, 16}) {
    const Case run{n, 500, true, blocks};
    PrintRow("one lock", run, RunChild(self, run), shared_alone);
  }
  return 0;
}
