#include "app/bench_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <ostream>

#include "app/instance_guard.h"
#include "app/platform.h"
#include "app/steady_clock.h"
#include "app/terminal_board.h"
#include "app/update_journal_file.h"
#include "bench/bench_report.h"
#include "bench/trace_folder.h"
#include "bench/writing_count.h"
#include "discovery/shared_hid_backend.h"
#include "image/firmware_image.h"
#include "journal/journal_format.h"
#include "journal/journal_time.h"

namespace kr29 {

namespace {

// A second Ctrl+C within this stops every write.
constexpr auto kSecondInterrupt = std::chrono::seconds(5);
// How long --list waits for every instrument's first poll.
constexpr auto kListWait = std::chrono::seconds(5);

BoardStyle StyleFor(BenchOutput output, bool live) {
  if (output == BenchOutput::Json) {
    return BoardStyle::Json;
  }
  return output == BenchOutput::Automatic && live ? BoardStyle::Live : BoardStyle::Plain;
}

// Those being written, and those whose press may erase them yet.
std::size_t WritingNow(const RowBoard& board) {
  const std::vector<BenchRow> rows = board.Rows();
  return static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const BenchRow& row) { return row.Writing || row.Pressing; }));
}

bool AnyWriting(const RowBoard& board) {
  return WritingNow(board) > 0;
}

// Asked on the terminal before anything is written; only a clear yes goes on.
bool Confirmed(BenchPlatform& platform, std::size_t found) {
  platform.Out() << "Найдено " << found << " приборов. Записать прошивку " << ToUtf8(ImageVersion)
                 << " во все? [да/Нет] " << std::flush;
  const std::string answer = platform.ReadLine();
  return answer == "да" || answer == "Да" || answer == "д" || answer == "y" || answer == "yes";
}

// Each instrument polled once, by the poll's own commands, and printed: port, node, serial
// number, firmware, state and battery, or that another program holds it; with --json as the
// `found` events have it.
void ListInstruments(BenchPlatform& platform, BenchSupervisor& supervisor, RowBoard& board,
                     bool json) {
  const auto known = [](const BenchRow& row) {
    return !row.Firmware.empty() || row.Result == SlotResult::Busy;
  };
  supervisor.DevicesChanged();
  const auto deadline = std::chrono::steady_clock::now() + kListWait;
  platform.RunUntil([&] {
    const std::vector<BenchRow> rows = board.Rows();
    return std::all_of(rows.begin(), rows.end(), known) ||
           std::chrono::steady_clock::now() > deadline;
  });
  std::ostream& out = platform.Out();
  for (const BenchRow& row : board.Rows()) {
    if (json) {
      out << JsonListed(row) << "\n";
      continue;
    }
    out << row.Port << " " << row.Node;
    if (row.Result == SlotResult::Busy) {
      out << " занят другой программой\n";
    } else if (!known(row)) {
      out << "\n";  // it did not answer the poll in time
    } else {
      out << " " << ToUtf8(row.Serial) << " " << ToUtf8(row.Firmware)
          << (row.FirmwareComplete ? " complete " : " interrupted ") << ToUtf8(row.Battery) << "\n";
    }
  }
  out.flush();
}

}  // namespace

int RunBenchOn(BenchPlatform& platform, const BenchCommandLine& line, HidBackend& system,
               std::string_view journal_name, const std::string& program_name,
               const WatchDevices& watch) {
  std::ostream& out = platform.Out();
  std::ostream& err = platform.Err();
  // Read from the file alone: no guard, no instrument.
  if (line.Journal) {
    return PrintJournal(journal_name, line.Listing, out, err);
  }
  // Refused before any instrument is even listed.
  if (!line.TraceDir.empty()) {
    if (const std::string problem = TraceFolderProblem(line.TraceDir); !problem.empty()) {
      err << program_name << ": cannot write the traces to " << line.TraceDir << ": " << problem
          << "\n"
          << std::flush;
      return 2;
    }
  }
  int stop_signal = 0;
  std::function<void(int)> on_signal;
  platform.ListenForStops([&on_signal](int signal) {
    if (on_signal) {
      on_signal(signal);
    }
  });

  ProgramState guard;
  if (!TakeInstance(guard, [&](const Text& text, const Text&) {
        err << program_name << ": " << ToUtf8(text) << "\n" << std::flush;
      })) {
    return 2;
  }

  SharedHidBackend shared(system);
  RowBoard board;
  const std::unique_ptr<JournalFile> journal = OpenUserJournal(journal_name);
  std::mutex journal_turns;
  // The machine stays awake while any instrument is written; the guard lives on this thread.
  WritingCount writing(platform.KeepAwake(),
                       [&platform](std::function<void()> call) { platform.Post(std::move(call)); });
  SlotPorts ports;
  ports.Writing = &writing;
  ports.Journal = journal.get();
  ports.JournalTurns = &journal_turns;
  ports.JournalErrors = &err;
  std::optional<TraceFolder> traces;
  if (!line.TraceDir.empty()) {
    traces.emplace(
        line.TraceDir,
        [&] {
          const std::lock_guard lock(journal_turns);
          return journal->Now();
        },
        err, program_name);
    ports.Traces = &*traces;
  }
  SteadyClock clock;
  BenchOptions options = line.Bench;
  // With no notices of devices none can come later: nothing to wait for.
  if (!watch) {
    options.WaitMicroseconds = 0;
  }
  int code = 0;
  {
    BenchSupervisor supervisor(
        shared, options, board,
        [&](const SlotSetup& setup) { return platform.MakeSlot(setup, ports, line.TimerFloorMs); },
        clock);
    std::vector<HidDeviceInfo> present = supervisor.Present();
    if (line.List) {
      ListInstruments(platform, supervisor, board, line.Output == BenchOutput::Json);
      ReleaseInstance(guard);
      return present.empty() ? 3 : 0;
    }
    // Known at once: no wait for instruments to come first.
    if (!line.Yes && !platform.InputIsTerminal()) {
      err << program_name
          << ": без --yes и без терминала ничего не записывается: ни один прибор не тронут\n"
          << std::flush;
      ReleaseInstance(guard);
      return 2;
    }
    // A station may start with none: they come. One shot waits for the first a while.
    if (present.empty() && !line.Bench.Policy.Watch && options.WaitMicroseconds > 0) {
      const std::int64_t deadline_us = clock.NowMicroseconds() + options.WaitMicroseconds;
      on_signal = [&stop_signal](int signal) { stop_signal = signal; };
      platform.RunUntil([&] {
        present = supervisor.Present();
        return !present.empty() || stop_signal != 0 || clock.NowMicroseconds() >= deadline_us;
      });
      on_signal = nullptr;
      if (stop_signal != 0) {
        ReleaseInstance(guard);
        return 128 + stop_signal;
      }
    }
    if (present.empty() && !line.Bench.Policy.Watch) {
      err << program_name << ": приборы не найдены\n" << std::flush;
      ReleaseInstance(guard);
      return 3;
    }
    if (!line.Yes && !Confirmed(platform, present.size())) {
      ReleaseInstance(guard);
      return 1;
    }
    // As the window at its start: the measuring program would hold the instruments.
    EndCompanion();

    const BoardStyle style = StyleFor(line.Output, platform.LiveOutput());
    TerminalBoard renderer(
        board, style, out, [&platform] { return platform.Width(); },
        [&] {
          const std::lock_guard lock(journal_turns);
          return Iso8601(journal->Now());
        });
    if (const std::string notice = platform.PaceNotice(present.size()); !notice.empty()) {
      renderer.Say(notice);
    }
    const bool asks_before_stopping = style == BoardStyle::Live && !line.Yes;
    std::optional<std::chrono::steady_clock::time_point> interrupted_at;
    std::atomic<int> stopped_slots = 0;
    int slot_count = -1;  // known once the stop went out
    auto stop = [&](int signal) {
      if (stop_signal == 0) {
        stop_signal = signal;
        slot_count =
            supervisor.StopAll(UpdateStoppedByOperator, [&stopped_slots] { ++stopped_slots; });
      }
    };
    on_signal = [&](int signal) {
      const auto now = std::chrono::steady_clock::now();
      const bool second = interrupted_at && now - *interrupted_at < kSecondInterrupt;
      if (const std::size_t writing = WritingNow(board);
          signal == SIGINT && asks_before_stopping && writing > 0 && !second) {
        interrupted_at = now;
        renderer.Say("Идёт запись " + std::to_string(writing) +
                     " приборов. Ctrl+C ещё раз в течение 5 с — прервать (приборы придётся "
                     "прошить заново)");
        return;
      }
      stop(signal);
    };

    // Listening before the first listing: no instrument plugged in meanwhile is missed.
    const std::shared_ptr<void> notices =
        watch ? watch([&supervisor] { supervisor.DevicesChanged(); }) : nullptr;
    supervisor.DevicesChanged();
    platform.RunUntil([&] {
      const bool stopped = slot_count >= 0 && stopped_slots == slot_count && !AnyWriting(board);
      const bool one_shot_over = !line.Bench.Policy.Watch && supervisor.OneShotOver();
      return stopped || (stop_signal == 0 && one_shot_over);
    });
    on_signal = nullptr;

    const std::vector<BenchRow> rows = board.Rows();
    BenchSummary summary = Summarize(rows);
    summary.Absent = supervisor.AskedForButAbsent();
    if (!summary.Absent.empty() && summary.ExitCode == 0) {
      summary.ExitCode = 1;  // not every instrument asked for was written
    }
    // The signal's code says that it stopped writes; a stop with nothing being written (or
    // with the writes all ended before it reached them) ends with the summary's own code.
    if (stop_signal != 0 && std::any_of(rows.begin(), rows.end(), [](const BenchRow& row) {
          return row.Result == SlotResult::Interrupted;
        })) {
      summary.ExitCode = 128 + stop_signal;
    }
    code = summary.ExitCode;
    renderer.Finish(summary);
  }
  ReleaseInstance(guard);
  return code;
}

}  // namespace kr29
