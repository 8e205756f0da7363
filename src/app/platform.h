#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/run_program.h"
#include "ports/hid_backend.h"
#include "ports/journal_file.h"
#include "state/program_state.h"
#include "state/text.h"

// What the shared code asks of a platform, in one list. Each platform's folder (src/linux,
// src/win32) defines every entry, a no-op where it has nothing to do, into the libraries that
// src/app/CMakeLists.txt names; so no call site asks which platform it runs on.

namespace kr29 {

class CloseQuestion;
class TMForm;

// ---- Before the window

// Says what `program` answered on its command line before any window, where this system's
// user reads it: `out` as its output, `err` as its errors.
void SayBeforeWindow(std::string_view program, const std::string& out, const std::string& err);

// Why this system has no desktop to show the window on, as a clause for a message ("DISPLAY=:127
// does not answer"); empty when it has one. Asked before the toolkit starts, as a toolkit may
// end the process on a display it cannot open.
std::string MissingDesktop();

// Shows an error box for a problem that keeps `program` from starting, before any window of
// its own exists, and returns once the user has closed it.
void ShowStartupError(const Text& text, const char* program);

// ---- The program's run

// The whole program: guard, window, event loop and shutdown. `attach` may be empty: then the
// window runs without devices. Always returns 0, the program's exit code. A platform whose
// toolkit takes no arguments ignores `argc` and `argv`.
int RunProgram(int argc, char** argv, const AttachDevices& attach);

// The single-instance guard, one running copy per executable path: sets InstanceName and
// InstanceSemaphore; true when this copy must not run.
bool IsAlreadyRunning(ProgramState& S);
// Gives back InstanceReleaseCount slots and closes the guard's handle.
void ReleaseInstance(ProgramState& S);

// The image name of the instrument's companion measuring program.
inline constexpr std::string_view CompanionImageName = "Qalmo.exe";
// Forcibly ends every running process of this user whose image name is the companion's. Runs
// no command line; failures are ignored.
void EndCompanion();

// Sends the window's clicks, timer ticks and close requests to the program's handlers
// (BindSharedHandlers), and ends the event loop once the window has closed. A close request
// while an update writes the instrument asks `close_question` first.
void BindHandlers(TMForm& form, ProgramState& S, CloseQuestion& close_question);

// Calls its callback from the event loop once a moment on the steady clock has come, and not
// before nor later than it must: the toolkits' timers round their waits to whole milliseconds
// or to the system's timer granularity, which would add up to a millisecond or more to every
// interval. A platform defines Source and the members.
class PreciseWake {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PreciseWake(std::function<void()> on_due);
  ~PreciseWake();
  PreciseWake(const PreciseWake&) = delete;
  PreciseWake& operator=(const PreciseWake&) = delete;

  // Replaces any earlier moment.
  void WakeAt(Clock::time_point due);
  void Cancel();

 private:
  struct Source;
  std::unique_ptr<Source> source_;
};

// ---- Services

// An error's UTF-8 description as the program's text.
Text ErrorText(const char* what);

// The journal `file_name` in this user's state folder for the program: on Linux
// $XDG_STATE_HOME/kr29-flasher/ (by default ~/.local/state/kr29-flasher/), on Windows
// %LOCALAPPDATA%\kr29-flasher\. Nothing is created before the first record.
std::unique_ptr<JournalFile> OpenUserJournal(std::string_view file_name);

// The system's HID devices, which tell of their changes (hidapi and udev, or SetupAPI, HID.dll
// and a device-change window). In a library of its own, kr29_system_hid: a program that
// reaches no real device does not link the system's HID libraries.
std::unique_ptr<HidBackend> SystemHidBackend();

}  // namespace kr29
