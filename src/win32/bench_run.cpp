// The bench's run on Win32: the main thread's message loop, a thread per instrument, the
// console's stops and its output.
#include "app/bench_run.h"

#include <windows.h>

#include "win32/bench_slot_thread.h"
#include "win32/console_output.h"
#include "win32/console_stops.h"
#include "win32/finest_timer_resolution.h"
#include "win32/sleep_inhibitor.h"
#include "win32/ui_thread.h"
#include "win32/wide_text.h"

namespace kr29 {

namespace {

constexpr UINT kCheckMs = 50;

// While any instrument is written: the machine stays up, and the timers tick at the
// instrument's pace.
class AwakeAndPaced : public UpdateListener {
 public:
  void UpdateBegan() override {
    awake_.UpdateBegan();
    pace_.UpdateBegan();
  }
  void UpdateEnded(const Text& result) override {
    pace_.UpdateEnded(result);
    awake_.UpdateEnded(result);
  }

 private:
  SleepInhibitor awake_;
  FinestTimerResolution pace_;
};

class Win32BenchPlatform : public BenchPlatform {
 public:
  Win32BenchPlatform()
      : out_(STD_OUTPUT_HANDLE),
        err_(STD_ERROR_HANDLE),
        live_(out_.IsConsole()),
        stops_([this](int signal) { main_.Post([this, signal] { on_stop_(signal); }); }) {}

  void Post(std::function<void()> call) override { main_.Post(std::move(call)); }
  void RunUntil(const std::function<bool()>& over) override {
    const UINT_PTR check = SetTimer(nullptr, 0, kCheckMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.hwnd == nullptr && over()) {
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, check);
  }
  std::unique_ptr<SlotHost> MakeSlot(const SlotSetup& setup, const SlotPorts& ports,
                                     int timer_floor_ms) override {
    return std::make_unique<Win32SlotThread>(setup, ports, timer_floor_ms);
  }
  void ListenForStops(std::function<void(int signal)> on_stop) override {
    on_stop_ = std::move(on_stop);
  }
  bool LiveOutput() override { return live_; }
  int Width() override { return out_.Width(); }
  bool InputIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  }
  std::string ReadLine() override {
    std::wstring line;
    wchar_t buffer[256];
    DWORD read = 0;
    while (ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), buffer, 256, &read, nullptr) != 0 &&
           read > 0) {
      line.append(buffer, read);
      if (line.find(L'\n') != std::wstring::npos) {
        break;
      }
    }
    line = line.substr(0, line.find_first_of(L"\r\n"));
    return ToUtf8(line);
  }
  std::ostream& Out() override { return out_.Stream(); }
  std::ostream& Err() override { return err_.Stream(); }
  UpdateListener& KeepAwake() override { return keep_awake_; }
  std::string PaceNotice(std::size_t /*found*/) override { return ""; }

  void Ended() { stops_.Ended(); }

 private:
  ConsoleOutput out_;
  ConsoleOutput err_;
  const bool live_;
  Win32UiThread main_;
  std::function<void(int)> on_stop_ = [](int) {};
  ConsoleStops stops_;
  AwakeAndPaced keep_awake_;
};

}  // namespace

int RunBench(const BenchCommandLine& line, HidBackend& system, std::string_view journal_name,
             const std::string& program_name, const WatchDevices& watch) {
  Win32BenchPlatform platform;
  const int code = RunBenchOn(platform, line, system, journal_name, program_name, watch);
  platform.Ended();
  return code;
}

}  // namespace kr29
