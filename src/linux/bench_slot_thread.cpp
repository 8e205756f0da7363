#include "linux/bench_slot_thread.h"

#include "app/bench_slot_world.h"
#include "linux/ui_thread.h"

namespace kr29 {

// The slot's world with the thread's own hand-over, which it outlives.
struct QtSlotThread::World {
  World(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms)
      : slot(setup, ports, timer_floor_ms, ui) {}

  QtUiThread ui;
  BenchSlotWorld slot;
};

QtSlotThread::QtSlotThread(const SlotSetup& setup, const SlotPorts& ports, int timer_floor_ms) {
  context_.moveToThread(&thread_);
  thread_.start();
  QMetaObject::invokeMethod(
      &context_,
      [this, setup, ports, timer_floor_ms] {
        world_ = std::make_unique<World>(setup, ports, timer_floor_ms);
      },
      Qt::QueuedConnection);
}

QtSlotThread::~QtSlotThread() {
  QMetaObject::invokeMethod(
      &context_, [this] { world_.reset(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void QtSlotThread::Run(std::function<void(BenchSlot&)> call) {
  QMetaObject::invokeMethod(
      &context_, [this, call = std::move(call)] { call(world_->slot.slot); }, Qt::QueuedConnection);
}

}  // namespace kr29
