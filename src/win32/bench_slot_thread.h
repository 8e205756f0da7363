#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/bench_supervisor.h"

namespace kr29 {

struct BenchSlotWorld;
class Win32UiThread;

// A bench slot on a thread of its own with no window in sight: that thread's message loop
// runs the slot's three timers (each a precise wake, whose message-only window is the
// thread's own), its UI-thread hand-over and every call handed to it. The slot is built there
// and destroyed there.
class Win32SlotThread : public SlotHost {
 public:
  // `ports` gives the journal; the clock, UI thread and timers are the thread's own.
  // `timer_floor_ms` below 0 keeps the instrument's pace.
  Win32SlotThread(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms);
  ~Win32SlotThread() override;
  Win32SlotThread(const Win32SlotThread&) = delete;
  Win32SlotThread& operator=(const Win32SlotThread&) = delete;

  void Run(std::function<void(BenchSlot&)> call) override;

 private:
  void Loop(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms);

  std::mutex mutex_;
  std::condition_variable built_;
  Win32UiThread* ui_ = nullptr;
  BenchSlotWorld* world_ = nullptr;
  unsigned long thread_id_ = 0;
  std::thread thread_;
};

}  // namespace kr29
