#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "app/bench_options.h"
#include "bench/bench_supervisor.h"
#include "ports/hid_backend.h"
#include "state/update_session.h"

namespace kr29 {

// The bench's whole run on the system's devices `system`: its guard (a second copy is refused
// on stderr), the question before writing, one slot thread per instrument, the renderer, the
// signals that stop every write, and the summary. No display is needed.
// `watch`, when given, starts the system's device-change notices (each calls its argument on
// the main thread) and keeps them for as long as what it returns lives. Returns the exit code.
// Each platform defines it on its own event loop and console.
using WatchDevices = std::function<std::shared_ptr<void>(std::function<void()> on_change)>;
int RunBench(const BenchCommandLine& line, HidBackend& system, std::string_view journal_name,
             const std::string& program_name, const WatchDevices& watch = {});

// What the bench's run asks of its platform, all on the thread that runs it unless said.
class BenchPlatform {
 public:
  virtual ~BenchPlatform() = default;
  // Runs `call` on the run's thread; from any thread.
  virtual void Post(std::function<void()> call) = 0;
  // Runs the run's event loop until `over`, asked every few tens of milliseconds, says so.
  virtual void RunUntil(const std::function<bool()>& over) = 0;
  // A slot on a thread of its own; `timer_floor_ms` below 0 keeps the instrument's pace.
  virtual std::unique_ptr<SlotHost> MakeSlot(const SlotSetup& setup, const SlotPorts& ports,
                                             int timer_floor_ms) = 0;
  // From now on each stop asked of the program (Ctrl+C, a signal, the console's close) calls
  // `on_stop` on the run's thread, with its signal number.
  virtual void ListenForStops(std::function<void(int signal)> on_stop) = 0;
  // Whether the output is a terminal that can draw live rows, and its width now.
  virtual bool LiveOutput() = 0;
  virtual int Width() = 0;
  // Whether someone is there to answer a question, and the answer's line.
  virtual bool InputIsTerminal() = 0;
  virtual std::string ReadLine() = 0;
  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;
  // What keeps the machine awake while any instrument is written.
  virtual UpdateListener& KeepAwake() = 0;
  // A notice about how this system paces `found` instruments, said once; empty: none.
  virtual std::string PaceNotice(std::size_t found) = 0;
};

// The run itself, on `platform`.
int RunBenchOn(BenchPlatform& platform, const BenchCommandLine& line, HidBackend& system,
               std::string_view journal_name, const std::string& program_name,
               const WatchDevices& watch);

}  // namespace kr29
