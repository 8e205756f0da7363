#pragma once

#include <QObject>
#include <functional>

#include "app/stoppable_ui_thread.h"

namespace kr29 {

// Runs calls on the thread that created it, through that thread's Qt event loop.
class QtUiThread : public StoppableUiThread {
 public:
  ~QtUiThread() override;

 private:
  bool OnUiThread() const override;
  void Queue(std::function<void()> call) override;

  QObject context_;
};

}  // namespace kr29
