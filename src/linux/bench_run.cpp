// The bench's run on Qt Core: its event loop, threads, signals and the terminal.
#include "app/bench_run.h"

#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "linux/bench_signals.h"
#include "linux/bench_slot_thread.h"
#include "linux/sleep_inhibitor.h"

namespace kr29 {

namespace {

constexpr int kCheckMs = 50;

// Before 5.17 hidraw holds one lock for every transfer to any device, across processes too.
bool KernelSerialisesTransfers() {
  utsname name{};
  int major = 0;
  int minor = 0;
  return uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
         (major < 5 || (major == 5 && minor < 17));
}
constexpr std::size_t kSerialisedPace = 10;

class QtBenchPlatform : public BenchPlatform {
 public:
  // Before any other thread: the signals are the main loop's from here on.
  QtBenchPlatform() : signals_([this](int signal) { on_stop_(signal); }) {}

  void Post(std::function<void()> call) override {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
  }
  void RunUntil(const std::function<bool()>& over) override {
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&over] {
      if (over()) {
        QCoreApplication::quit();
      }
    });
    check.start(kCheckMs);
    QCoreApplication::exec();
  }
  std::unique_ptr<SlotHost> MakeSlot(const SlotSetup& setup, const SlotPorts& ports,
                                     int timer_floor_ms) override {
    return std::make_unique<QtSlotThread>(setup, ports, timer_floor_ms);
  }
  void ListenForStops(std::function<void(int signal)> on_stop) override {
    on_stop_ = std::move(on_stop);
  }
  bool LiveOutput() override {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string(term) != "dumb";
  }
  int Width() override {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
    return 80;
  }
  bool InputIsTerminal() override { return isatty(STDIN_FILENO) == 1; }
  std::string ReadLine() override {
    std::string answer;
    std::getline(std::cin, answer);
    return answer;
  }
  std::ostream& Out() override { return std::cout; }
  std::ostream& Err() override { return std::cerr; }
  UpdateListener& KeepAwake() override { return keep_awake_; }
  std::string PaceNotice(std::size_t found) override {
    return found > kSerialisedPace && KernelSerialisesTransfers()
               ? "ядро < 5.17: обмен с приборами идёт по очереди, больше 10 приборов замедлят "
                 "запись"
               : "";
  }

 private:
  std::function<void(int)> on_stop_ = [](int) {};
  BenchSignals signals_;
  SleepInhibitor keep_awake_;
};

}  // namespace

int RunBench(const BenchCommandLine& line, HidBackend& system, std::string_view journal_name,
             const std::string& program_name, const WatchDevices& watch) {
  int argc = 1;
  std::string name = program_name;
  char* argv[] = {name.data(), nullptr};
  QCoreApplication app(argc, argv);
  QtBenchPlatform platform;
  return RunBenchOn(platform, line, system, journal_name, program_name, watch);
}

}  // namespace kr29
