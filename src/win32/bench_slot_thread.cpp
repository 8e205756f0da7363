#include "win32/bench_slot_thread.h"

#include <windows.h>

#include "app/bench_slot_world.h"
#include "win32/precise_wake.h"
#include "win32/ui_thread.h"

namespace kr29 {

Win32SlotThread::Win32SlotThread(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms)
    : thread_([this, setup, ports, timer_floor_ms] { Loop(setup, ports, timer_floor_ms); }) {
  // Calls are handed over only once the thread's loop can take them.
  std::unique_lock lock(mutex_);
  built_.wait(lock, [this] { return world_ != nullptr; });
}

Win32SlotThread::~Win32SlotThread() {
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  thread_.join();
}

void Win32SlotThread::Loop(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms) {
  Win32UiThread ui;
  BenchSlotWorld world(setup, ports, timer_floor_ms, ui);
  {
    const std::lock_guard lock(mutex_);
    ui_ = &ui;
    world_ = &world;
    thread_id_ = GetCurrentThreadId();
  }
  built_.notify_all();
  RunOwnMessageLoop();
}

void Win32SlotThread::Run(std::function<void(BenchSlot&)> call) {
  ui_->Post([world = world_, call = std::move(call)] { call(world->slot); });
}

}  // namespace kr29
