/*
 * Passes each view call to the window first and then draws its own conclusions from it: log lines
 * and timer changes move the started_, block_timer_ and completion_timer_ flags, and Finish()
 * records the outcome.
 */
#include "sim/demo/update_watch.h"

namespace kr29 {

void UpdateWatch::AppendLog(const Text& line) {
  window_.AppendLog(line);
  if (line == u"Прошивка успешно") {
    Finish(0);
  } else if (line == u"Биты записи не установлены" || line == u"Сбой очистки") {
    started_ = true;  // only a press writes these
    Finish(1);
  }
}

void UpdateWatch::SetUpdateEnabled(bool enabled) {
  window_.SetUpdateEnabled(enabled);
  if (enabled && OnUpdateEnabled) {
    OnUpdateEnabled();
  }
}

void UpdateWatch::SetProgressPosition(std::int32_t position) {
  window_.SetProgressPosition(position);
  if (OnProgress) {
    OnProgress(position);
  }
}

void UpdateWatch::SetTimerEnabled(TimerId timer, bool enabled) {
  window_.SetTimerEnabled(timer, enabled);
  if (timer == TimerId::Timer2) {
    block_timer_ = enabled;
    started_ = started_ || enabled;
  } else if (timer == TimerId::Timer3) {
    completion_timer_ = enabled;
  }
  // A handler may stop one timer and arm the other next, so this only asks for a later Check()
  // instead of finishing here.
  if (!enabled && started_ && OnMaybeStopped) {
    OnMaybeStopped();
  }
}

void UpdateWatch::Check() {
  if (started_ && !block_timer_ && !completion_timer_) {
    Finish(1);
  }
}

void UpdateWatch::Finish(int code) {
  // The first outcome stands, and nothing counts before the start.
  if (!outcome_ && started_) {
    outcome_ = code;
    if (OnDone) {
      OnDone(code);
    }
  }
}

}  // namespace kr29
