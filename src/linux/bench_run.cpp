/*
 * Runs the command line bench on the calling thread. It takes the instance guard first, then
 * builds a supervisor over the shared HID backend, with a factory for slot threads and a row board
 * that shows how the work stands. From there it either polls and lists the instruments, or gets
 * consent and runs the Qt event loop, where a periodic check reads the board and decides when to
 * quit. Signals do not end that loop themselves: they ask the slots to stop, and it ends once
 * those have answered.
 */
#include "linux/bench_run.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

#include "app/instance_guard.h"
#include "app/platform.h"
#include "app/terminal_board.h"
#include "app/update_journal_file.h"
#include "bench/bench_report.h"
#include "discovery/shared_hid_backend.h"
#include "image/firmware_image.h"
#include "journal/journal_format.h"
#include "journal/journal_time.h"
#include "linux/bench_signals.h"
#include "linux/bench_slot_thread.h"
#include "linux/sleep_inhibitor.h"

namespace kr29 {

namespace {

constexpr int kCheckMs = 50;
// How long --list waits for every instrument's first poll.
constexpr int kListWaitMs = 5000;
// A second Ctrl+C within this stops every write.
constexpr auto kSecondInterrupt = std::chrono::seconds(5);

// Falls back to 80 columns when standard output is no terminal or reports a width of zero.
int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

// A request for JSON wins over everything. The live board needs both automatic output and a
// capable terminal, so a pipe or a dumb terminal gets plain lines.
BoardStyle StyleFor(BenchOutput output) {
  if (output == BenchOutput::Json) {
    return BoardStyle::Json;
  }
  const char* term = std::getenv("TERM");
  const bool terminal =
      isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string(term) != "dumb";
  return output == BenchOutput::Automatic && terminal ? BoardStyle::Live : BoardStyle::Plain;
}

// Before 5.17 hidraw holds one lock for every transfer to any device, across processes too.
bool KernelSerialisesTransfers() {
  utsname name{};
  int major = 0;
  int minor = 0;
  // Release "5.15.0" reads as 5 and 15 and counts as serialised; "6.1.0" does not. A release that
  // cannot be read counts as not serialised, which only leaves out the warning.
  return uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
         (major < 5 || (major == 5 && minor < 17));
}
constexpr std::size_t kSerialisedPace = 10;

bool AnyWriting(const RowBoard& board) {
  const std::vector<BenchRow> rows = board.Rows();
  return std::any_of(rows.begin(), rows.end(), [](const BenchRow& row) { return row.Writing; });
}

// Asked on the terminal before anything is written; only a clear yes goes on.
bool Confirmed(std::size_t found) {
  std::cout << "Найдено " << found << " приборов. Записать прошивку " << ToUtf8(ImageVersion)
            << " во все? [да/Нет] " << std::flush;
  std::string answer;
  // At end of input the answer stays empty, which counts as no.
  std::getline(std::cin, answer);
  return answer == "да" || answer == "Да" || answer == "д" || answer == "y" || answer == "yes";
}

}  // namespace

namespace {

// Each instrument polled once, by the poll's own commands, and printed: port, node, serial
// number, firmware, state and battery, or that another program holds it.
void ListInstruments(BenchSupervisor& supervisor, RowBoard& board,
                     const std::vector<HidDeviceInfo>& present) {
  // A row is settled once it shows a firmware version or is found busy; the wait ends early when
  // all rows are.
  const auto known = [](const BenchRow& row) {
    return !row.Firmware.empty() || row.Result == SlotResult::Busy;
  };
  supervisor.DevicesChanged();
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    const std::vector<BenchRow> rows = board.Rows();
    // With no rows this holds at once, so an empty board ends the wait at the first check.
    if (std::all_of(rows.begin(), rows.end(), known)) {
      QCoreApplication::quit();
    }
  });
  check.start(kCheckMs);
  QTimer::singleShot(kListWaitMs, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  for (const BenchRow& row : board.Rows()) {
    // Rows and the listing are matched by port; a row without a match is printed with an empty
    // node.
    const auto device =
        std::find_if(present.begin(), present.end(),
                     [&row](const HidDeviceInfo& info) { return info.Location == row.Port; });
    std::cout << row.Port << " " << (device != present.end() ? device->Path : "");
    if (row.Result == SlotResult::Busy) {
      std::cout << " занят другой программой\n";
    } else if (!known(row)) {
      std::cout << "\n";  // it did not answer the poll in time
    } else {
      std::cout << " " << ToUtf8(row.Serial) << " " << ToUtf8(row.Firmware)
                << (row.FirmwareComplete ? " complete " : " interrupted ") << ToUtf8(row.Battery)
                << "\n";
    }
  }
}

}  // namespace

int RunBench(const BenchCommandLine& line, HidBackend& system, std::string_view journal_name,
             const std::string& program_name, const WatchDevices& watch) {
  int argc = 1;
  // QCoreApplication keeps using argc and argv, so they and this writable copy of the name must
  // outlive it.
  std::string name = program_name;
  char* argv[] = {name.data(), nullptr};
  QCoreApplication app(argc, argv);
  // Before any other thread: the signals are the main loop's from here on.
  int stop_signal = 0;
  std::function<void(int)> on_signal;
  BenchSignals stop_signals([&on_signal](int signal) { on_signal(signal); });

  // Serves only to hold the instance guard; every return after a successful take must release it.
  ProgramState guard;
  if (!TakeInstance(guard, [&](const Text& text, const Text&) {
        std::cerr << program_name << ": " << ToUtf8(text) << "\n";
      })) {
    return 2;
  }

  SharedHidBackend shared(system);
  RowBoard board;
  const std::unique_ptr<JournalFile> journal = OpenUserJournal(journal_name);
  // Taken around journal use, since the slots and the board's clock share one journal.
  std::mutex journal_turns;
  // The machine stays awake while any instrument is written; the guard lives on this thread.
  SleepInhibitor keep_awake;
  // The queued call runs in the main thread's event loop whichever thread posts it, so the sleep
  // guard is used only on the thread it lives on.
  WritingCount writing(keep_awake, [](std::function<void()> call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
  });
  SlotPorts ports;
  ports.Writing = &writing;
  ports.Journal = journal.get();
  ports.JournalTurns = &journal_turns;
  ports.JournalErrors = &std::cerr;
  int code = 0;
  {
    // Lives in an inner block: on the normal path it is destroyed before the instance guard is
    // released, and on every path before the journal, ports and board that its slots use.
    BenchSupervisor supervisor(shared, line.Bench, board, [&](const SlotSetup& setup) {
      return std::make_unique<QtSlotThread>(setup, ports, line.TimerFloorMs);
    });
    const std::vector<HidDeviceInfo> present = supervisor.Present();
    if (line.List) {
      ListInstruments(supervisor, board, present);
      ReleaseInstance(guard);
      return present.empty() ? 3 : 0;
    }
    // A station may start with none: they come.
    if (present.empty() && !line.Bench.Policy.Watch) {
      std::cerr << program_name << ": приборы не найдены\n";
      ReleaseInstance(guard);
      return 3;
    }
    if (!line.Yes && isatty(STDIN_FILENO) != 1) {
      std::cerr << program_name
                << ": без --yes и без терминала ничего не записывается: ни один прибор не "
                   "тронут\n";
      ReleaseInstance(guard);
      return 2;
    }
    if (!line.Yes && !Confirmed(present.size())) {
      ReleaseInstance(guard);
      return 1;
    }
    // As the window at its start: the measuring program would hold the instruments.
    EndCompanion();

    TerminalBoard renderer(board, StyleFor(line.Output), std::cout, TerminalWidth, [&] {
      const std::lock_guard lock(journal_turns);
      return Iso8601(journal->Now());
    });
    if (present.size() > kSerialisedPace && KernelSerialisesTransfers()) {
      renderer.Say(
          "ядро < 5.17: обмен с приборами идёт по очереди, больше 10 приборов замедлят запись");
    }
    // Only a live board without --yes gets the two-step Ctrl+C; otherwise the first one stops the
    // run.
    const bool asks_before_stopping = StyleFor(line.Output) == BoardStyle::Live && !line.Yes;
    std::optional<std::chrono::steady_clock::time_point> interrupted_at;
    std::atomic<int> stopped_slots = 0;
    int slot_count = -1;  // known once the stop went out
    auto stop = [&](int signal) {
      // Only the first signal sends the stop and sets the exit code; later ones change nothing.
      if (stop_signal == 0) {
        stop_signal = signal;
        slot_count =
            supervisor.StopAll(UpdateStoppedByOperator, [&stopped_slots] { ++stopped_slots; });
      }
    };
    on_signal = [&](int signal) {
      const auto now = std::chrono::steady_clock::now();
      const bool second = interrupted_at && now - *interrupted_at < kSecondInterrupt;
      // Ctrl+C at 0 s and again at 4 s stops the writes; at 0 s and 6 s the second only repeats
      // the warning and restarts the 5 s. Other signals stop at once, as does Ctrl+C while nothing
      // is being written.
      if (signal == SIGINT && asks_before_stopping && AnyWriting(board) && !second) {
        interrupted_at = now;
        renderer.Say(
            "Идёт запись приборов. Ctrl+C ещё раз в течение 5 с — прервать (приборы "
            "придётся прошить заново)");
        return;
      }
      stop(signal);
    };

    // Listening before the first listing: no instrument plugged in meanwhile is missed.
    const std::shared_ptr<void> notices =
        watch ? watch([&supervisor] { supervisor.DevicesChanged(); }) : nullptr;
    supervisor.DevicesChanged();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      // The count starts at -1 because 0 stopped of 0 slots would otherwise look like a finished
      // stop before any was asked for.
      const bool stopped = slot_count >= 0 && stopped_slots == slot_count && !AnyWriting(board);
      const bool one_shot_over = !line.Bench.Policy.Watch && supervisor.AllEnded();
      // After a signal only the slots' own answers end the loop, even if a one-shot run is over by
      // then.
      if (stopped || (stop_signal == 0 && one_shot_over)) {
        QCoreApplication::quit();
      }
    });
    check.start(kCheckMs);
    QCoreApplication::exec();

    BenchSummary summary = Summarize(board.Rows());
    if (stop_signal != 0) {
      // Follows the shell's convention and replaces the summary's code: SIGINT, which is 2, gives
      // 130.
      summary.ExitCode = 128 + stop_signal;
    }
    code = summary.ExitCode;
    renderer.Finish(summary);
  }
  ReleaseInstance(guard);
  return code;
}

}  // namespace kr29
