/*
 * Stands in for the window: each override stores what it was given and then adds a line to Calls,
 * so tests can check both the last state and the order of effects. Message boxes and questions are
 * recorded first and then run the test's hook, which may call back into the view. Ticks leave
 * Timers through OnTimerTick and clicks through their own callbacks; where no callback is set, the
 * event is dropped.
 */
#include "tests/support/fake_view.h"

namespace kr29::testing {

std::string Utf8(const Text& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. A high surrogate that ends the text
      // is not joined and takes the three-byte branch.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {
const char* TimerName(TimerId timer) {
  switch (timer) {
    case TimerId::Timer1:
      return "Timer1";
    case TimerId::Timer2:
      return "Timer2";
    case TimerId::Timer3:
      return "Timer3";
  }
  return "?";
}
}  // namespace

FakeView::FakeView(VirtualClock& clock)
    : Timers(clock, [this](TimerId timer) {
        // Looked up at every tick, so a handler assigned after construction still gets the later
        // ones.
        if (OnTimerTick) {
          OnTimerTick(timer);
        }
      }) {
  // Goes to Timers directly, not through SetTimerEnabled, so Calls starts out empty.
  Timers.SetEnabled(TimerId::Timer1, true);
}

void FakeView::AppendLog(const Text& line) {
  Log.push_back(line);
  Calls.push_back("AppendLog(" + Utf8(line) + ")");
}

void FakeView::ClearLog() {
  Log.clear();
  Calls.push_back("ClearLog()");
}

void FakeView::SetStatusText(const Text& text) {
  Status = text;
  Calls.push_back("SetStatusText(" + Utf8(text) + ")");
}

void FakeView::SetSerialText(const Text& text) {
  Serial = text;
  Calls.push_back("SetSerialText(" + Utf8(text) + ")");
}

void FakeView::SetBatteryText(const Text& text) {
  Battery = text;
  Calls.push_back("SetBatteryText(" + Utf8(text) + ")");
}

void FakeView::SetWindowCaption(const Text& text) {
  Caption = text;
  Calls.push_back("SetWindowCaption(" + Utf8(text) + ")");
}

void FakeView::SetUpdateEnabled(bool enabled) {
  UpdateEnabled = enabled;
  Calls.push_back(std::string("SetUpdateEnabled(") + (enabled ? "on" : "off") + ")");
}

void FakeView::SetProgressMax(std::int32_t max) {
  ProgressMax = max;
  Calls.push_back("SetProgressMax(" + std::to_string(max) + ")");
}

void FakeView::SetProgressPosition(std::int32_t position) {
  ProgressPosition = position;
  Calls.push_back("SetProgressPosition(" + std::to_string(position) + ")");
}

void FakeView::SetTimerEnabled(TimerId timer, bool enabled) {
  Timers.SetEnabled(timer, enabled);
  Calls.push_back(std::string("SetTimerEnabled(") + TimerName(timer) + "," +
                  (enabled ? "on" : "off") + ")");
}

void FakeView::ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  MessageBoxes.push_back({text, title, icon});
  Calls.push_back("ShowMessageBox(" + Utf8(text) + ")");
  if (WhileMessageBoxOpen) {
    // The box is already stored, so its index is the last one; a box opened from inside the hook
    // gets a higher index.
    WhileMessageBoxOpen(MessageBoxes.size() - 1);
  }
}

bool FakeView::AskQuestion(const Text& text) {
  Questions.push_back(text);
  Calls.push_back("AskQuestion(" + Utf8(text) + ")");
  if (WhileQuestionOpen) {
    WhileQuestionOpen();
  }
  // Read after the hook, which can therefore still choose the answer.
  return AnswerYes;
}

void FakeView::ClickUpdate() {
  if (UpdateEnabled && OnUpdateClick) {
    OnUpdateClick();
  }
}

void FakeView::ClickClearLog() {
  if (OnClearLogClick) {
    OnClearLogClick();
  }
}

}  // namespace kr29::testing
