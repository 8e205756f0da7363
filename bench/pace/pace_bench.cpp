// The demo program in-process (the real window, event loop and handlers on the simulated
// instrument, offscreen), with probes on the window's timer ticks: the main thread's CPU
// per block tick and per poll tick, idle CPU while an instrument is polled, the time from
// start to the window shown, and peak resident memory after 1 and after 10 updates.
// The CPU figures come with the share spent inside the instrument's transfers ("device"),
// and without it ("beyond_device"): our own cost.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/platform.h"
#include "app/run_program.h"
#include "bench/pace/process_meters.h"
#include "linux/tmform.h"
#include "sim/demo/demo_attach.h"

namespace {

using kr29::TimerId;

// The main thread's CPU inside the instrument's feature transfers: the simulator's work and
// its trace, which a real instrument spends in the kernel and on the wire, not in our code.
class DeviceTime {
 public:
  void Watch(kr29::SimulatedInstrument& instrument) {
    main_thread_ = std::this_thread::get_id();
    instrument.OnTransfer = [this](Stage stage, const kr29::Report&, bool) { At(stage); };
  }
  std::int64_t Ns() const { return ns_; }

 private:
  using Stage = kr29::SimulatedInstrument::TransferStage;

  void At(Stage stage) {
    if (std::this_thread::get_id() != main_thread_) {
      return;  // another thread's clock: not the main thread's cost
    }
    const std::int64_t now = kr29::bench::ThreadCpuNs();
    if (stage == Stage::BeforeSend || stage == Stage::BeforeGet) {
      started_ns_ = now;
    } else {
      ns_ += now - started_ns_;
    }
  }

  std::thread::id main_thread_;
  std::int64_t started_ns_ = 0;
  std::int64_t ns_ = 0;
};

// What the probes saw of one run of the program.
struct Probe {
  std::array<std::int64_t, 3> handler_ns{};         // main-thread CPU inside each timer's handler
  std::array<std::int64_t, 3> handler_device_ns{};  // ... of it inside the transfers
  std::array<int, 3> ticks{};
  std::int64_t first_block_cpu_ns = -1;     // main-thread CPU when the first block tick began
  std::int64_t completion_cpu_ns = -1;      // ... and when the completion tick began
  std::int64_t first_block_kernel_ns = -1;  // the kernel's share of it at the same two moments
  std::int64_t completion_kernel_ns = -1;
  std::int64_t first_block_device_ns = -1;  // device time so far at the same two moments
  std::int64_t completion_device_ns = -1;
  int blocks_at_completion = 0;
  DeviceTime device;
};

// Hooks the probes in front of the window's handlers, after the demo attached its devices.
// `also` gets the window once everything is wired.
kr29::AttachDevices Probed(const kr29::DemoOptions& options, std::optional<int>& exit_code,
                           Probe& probe, std::function<void(kr29::TMForm&)> also = {}) {
  auto watch = [&probe](kr29::SimulatedInstrument& instrument) { probe.device.Watch(instrument); };
  return [attach = kr29::AttachDemo(options, exit_code, watch), &probe, also](
             kr29::ProgramState& S, kr29::UiThread& ui, kr29::TMForm& form) {
    auto link = attach(S, ui, form);
    form.OnTimerTick = [tick = form.OnTimerTick, &probe](TimerId timer) {
      const auto i = static_cast<std::size_t>(timer);
      const std::int64_t before = kr29::bench::ThreadCpuNs();
      const std::int64_t device_before = probe.device.Ns();
      if (timer == TimerId::Timer2 && probe.first_block_cpu_ns < 0) {
        probe.first_block_cpu_ns = before;
        probe.first_block_kernel_ns = kr29::bench::ThreadKernelNs();
        probe.first_block_device_ns = device_before;
      } else if (timer == TimerId::Timer3 && probe.completion_cpu_ns < 0) {
        probe.completion_cpu_ns = before;
        probe.completion_kernel_ns = kr29::bench::ThreadKernelNs();
        probe.completion_device_ns = device_before;
        probe.blocks_at_completion = probe.ticks[1];
      }
      tick(timer);
      probe.handler_ns[i] += kr29::bench::ThreadCpuNs() - before;
      probe.handler_device_ns[i] += probe.device.Ns() - device_before;
      ++probe.ticks[i];
    };
    if (also) {
      also(form);
    }
    return link;
  };
}

int RunDemo(const kr29::AttachDevices& attach) {
  char name[] = "kr29_pace_bench";
  char* argv[] = {name, nullptr};
  return kr29::RunProgram(1, argv, attach);
}

kr29::DemoOptions ScriptedRun(bool trace, int timer_floor_ms) {
  kr29::DemoOptions options;
  options.LatencyMicroseconds = 0;
  options.TimerFloorMs = timer_floor_ms;
  options.SimWindow = false;
  if (trace) {
    options.TraceFile = (std::filesystem::temp_directory_path() / "kr29-pace-bench.jsonl").string();
  }
  return options;
}

double Us(std::int64_t ns, int count) {
  return count > 0 ? static_cast<double>(ns) / 1000.0 / count : 0.0;
}

// `name`_us, `name`_device_us and `name`_beyond_device_us per tick.
void ReportCpu(benchmark::State& state, const std::string& name, std::int64_t cpu_ns,
               std::int64_t device_ns, int ticks) {
  state.counters[name + "_us"] = Us(cpu_ns, ticks);
  state.counters[name + "_device_us"] = Us(device_ns, ticks);
  state.counters[name + "_beyond_device_us"] = Us(cpu_ns - device_ns, ticks);
}

// A whole scripted update: per block tick, the CPU inside the handler and the main thread's
// whole CPU from the first block to the completion (event loop, painting, timers included),
// at the instrument's pace and with the floor lowered.
void BlockTickCpu(benchmark::State& state) {
  const bool trace = state.range(0) != 0;
  for (auto _ : state) {
    kr29::DemoOptions options = ScriptedRun(trace, static_cast<int>(state.range(1)));
    options.PressUpdate = true;
    options.ExitWhenDone = true;
    std::optional<int> exit_code;
    Probe probe;
    RunDemo(Probed(options, exit_code, probe));
    if (exit_code != 0 || probe.completion_cpu_ns < 0) {
      state.SkipWithError("the update did not complete");
      return;
    }
    ReportCpu(state, "handler", probe.handler_ns[1], probe.handler_device_ns[1], probe.ticks[1]);
    ReportCpu(state, "main_thread", probe.completion_cpu_ns - probe.first_block_cpu_ns,
              probe.completion_device_ns - probe.first_block_device_ns, probe.blocks_at_completion);
    state.counters["main_thread_kernel_us"] =
        Us(probe.completion_kernel_ns - probe.first_block_kernel_ns, probe.blocks_at_completion);
    state.counters["ticks"] = probe.ticks[1];
  }
}
BENCHMARK(BlockTickCpu)
    ->ArgNames({"trace", "floor_ms"})
    ->ArgsProduct({{0, 1}, {10, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The window polls an attached instrument for a while: per poll tick, the CPU inside the
// handler and the main thread's whole CPU; the process's CPU share over the same span.
void PollTickCpu(benchmark::State& state) {
  const bool trace = state.range(0) != 0;
  constexpr int kPollMs = 10'000;
  for (auto _ : state) {
    std::optional<int> exit_code;
    Probe probe;
    std::int64_t main_start_ns = 0, device_start_ns = 0, process_start_ns = 0, wall_start_ns = 0;
    int ticks_at_start = 0;
    RunDemo(
        Probed(ScriptedRun(trace, kr29::kTimerFloorMs), exit_code, probe, [&](kr29::TMForm& form) {
          // Measured from the third poll on: the instrument is attached and its serial read.
          QTimer::singleShot(1'200, &form, [&] {
            main_start_ns = kr29::bench::ThreadCpuNs();
            device_start_ns = probe.device.Ns();
            process_start_ns = kr29::bench::ProcessCpuNs();
            wall_start_ns = kr29::bench::WallNs();
            ticks_at_start = probe.ticks[0];
            probe.handler_ns[0] = 0;
            probe.handler_device_ns[0] = 0;
          });
          QTimer::singleShot(1'200 + kPollMs, &form, [&, window = &form] {
            const int ticks = probe.ticks[0] - ticks_at_start;
            ReportCpu(state, "handler", probe.handler_ns[0], probe.handler_device_ns[0], ticks);
            ReportCpu(state, "main_thread", kr29::bench::ThreadCpuNs() - main_start_ns,
                      probe.device.Ns() - device_start_ns, ticks);
            state.counters["idle_cpu_percent"] =
                100.0 * static_cast<double>(kr29::bench::ProcessCpuNs() - process_start_ns) /
                static_cast<double>(kr29::bench::WallNs() - wall_start_ns);
            state.counters["ticks"] = ticks;
            window->close();
          });
        }));
  }
}
BENCHMARK(PollTickCpu)->ArgName("trace")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// From the program's start (the toolkit not yet up) to the main window's first paint.
void WindowShown(benchmark::State& state) {
  class FirstPaint : public QObject {
   public:
    std::int64_t at_ns = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && at_ns < 0) {
        at_ns = kr29::bench::WallNs();
        QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
      }
      return false;
    }
  };
  for (auto _ : state) {
    FirstPaint first_paint;
    std::optional<int> exit_code;
    Probe probe;
    const std::int64_t start = kr29::bench::WallNs();
    RunDemo(Probed(ScriptedRun(false, 0), exit_code, probe,
                   [&](kr29::TMForm& form) { form.installEventFilter(&first_paint); }));
    state.SetIterationTime(static_cast<double>(first_paint.at_ns - start) / 1e9);
  }
}
BENCHMARK(WindowShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Presses the Update button whenever it comes on, as a user would, and counts the updates
// that ended in success; `on_success` gets their number.
class RepeatedUpdates : public QObject {
 public:
  RepeatedUpdates(kr29::TMForm& form, std::function<void(int)> on_success)
      : b1_(form.findChild<QPushButton*>(QStringLiteral("B1"))),
        on_success_(std::move(on_success)) {
    b1_->installEventFilter(this);
    auto* log = form.findChild<QListWidget*>(QStringLiteral("LB"));
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, this,
                     [this, log](const QModelIndex&, int first, int) {
                       if (log->item(first)->text() == QStringLiteral("Прошивка успешно")) {
                         on_success_(++successes_);
                       }
                     });
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && b1_->isEnabled()) {
      QTimer::singleShot(0, b1_, [b1 = b1_] {
        if (b1->isEnabled()) {
          b1->click();
        }
      });
    }
    return false;
  }

 private:
  QPushButton* b1_;
  std::function<void(int)> on_success_;
  int successes_ = 0;
};

// Peak resident memory of the process after the first and after the tenth update.
void PeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<int> exit_code;
    Probe probe;
    std::unique_ptr<RepeatedUpdates> presser;
    state.counters["start_MB"] = kr29::bench::PeakResidentMb();
    RunDemo(Probed(ScriptedRun(false, 0), exit_code, probe, [&](kr29::TMForm& form) {
      presser = std::make_unique<RepeatedUpdates>(form, [&state, window = &form](int done) {
        if (done == 1) {
          state.counters["after_1_MB"] = kr29::bench::PeakResidentMb();
        } else if (done == 10) {
          state.counters["after_10_MB"] = kr29::bench::PeakResidentMb();
          window->close();
        }
      });
    }));
    presser.reset();
  }
}
BENCHMARK(PeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
