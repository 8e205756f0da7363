#include "sim/demo/demo_attach.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "linux/tmform.h"
#include "sim/demo/attach_demo_with.h"
#include "sim/demo/demo_session.h"
#include "sim/demo/linux/sim_window.h"
#include "sim/demo/window_placement.h"

namespace kr29 {

namespace {

// Long enough for the window to be seen without an instrument first.
constexpr int kPlugDelayMs = 300;
// Between the main window and the simulator's, so that neither frame touches the other.
constexpr int kWindowGap = 12;

// Runs `framed` once the window manager has put a frame around `window`: until then its
// frame's top edge is its client area's, and a window placed level with it sits a title bar
// too low.
class FrameWatch : public QObject {
 public:
  FrameWatch(QWidget* window, std::function<void()> framed)
      : window_(window), framed_(std::move(framed)) {
    window_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* /*event*/) override {
    // The frame comes with no event of its own (the client area stays where it was): the
    // first event that finds it will do.
    if (watched == window_ && framed_ && window_->frameGeometry() != window_->geometry()) {
      std::exchange(framed_, nullptr)();
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> framed_;
};

QPushButton* UpdateButton(TMForm& form) {
  return form.findChild<QPushButton*>(QStringLiteral("B1"));
}

// The demo on the Qt window, with the simulator's control window beside it.
class DemoAttachment : public DeviceAttachment {
 public:
  DemoAttachment(const DemoOptions& options, ProgramState& S, UiThread& ui, TMForm& form,
                 std::optional<int>& exit_code)
      : form_(form),
        session_(options, S, ui, exit_code,
                 DemoShell{
                     .UpdateButtonEnabled = [this] { return UpdateButton(form_)->isEnabled(); },
                     .ClickUpdate = [this] { UpdateButton(form_)->click(); },
                     .ProgressPosition =
                         [this] {
                           return static_cast<std::int32_t>(
                               form_.findChild<QProgressBar*>(QStringLiteral("Pr1"))->value());
                         },
                     // A scripted end is no user's close: it does not ask about a running
                     // update.
                     .CloseWindow =
                         [this] {
                           QTimer::singleShot(0, &form_, [this] { form_.CloseWithoutAsking(); });
                         },
                     .Later =
                         [this](int delay_ms, std::function<void()> call) {
                           QTimer::singleShot(delay_ms, &later_, std::move(call));
                         },
                     .InMessageBox = [] { return QThread::currentThread()->loopLevel() > 1; },
                 }),
        sim_window_(session_.Instrument(), session_.Backend()) {
    form_.SetTimerFloorMs(options.TimerFloorMs);
    if (options.SimWindow) {
      // Once the main window has been shown and placed, beside it: never over or under it.
      QTimer::singleShot(0, &sim_window_, [this] { ShowSimWindow(); });
      // Placed again once each window has its frame: a move before that places the
      // client area, not the frame, and either window's frame may come first.
      frame_watch_.emplace(&form_, [this] { PlaceSimWindow(); });
      sim_frame_watch_.emplace(&sim_window_, [this] { PlaceSimWindow(); });
      // A closed control window is only hidden: this brings it back, beside the main one.
      show_again_ = std::make_unique<QShortcut>(kShowSimWindowKeys, &form_);
      QObject::connect(show_again_.get(), &QShortcut::activated, &sim_window_, [this] {
        PlaceSimWindow();
        sim_window_.show();
        sim_window_.raise();
        sim_window_.activateWindow();
      });
    }
    QTimer::singleShot(kPlugDelayMs, &sim_window_, [this] { sim_window_.Plug(); });
  }

  SimulatedInstrument& Instrument() { return session_.Instrument(); }

 private:
  void ShowSimWindow() {
    PlaceSimWindow();
    sim_window_.show();
    // The main window keeps the keyboard: a digit typed at start is not the battery's.
    form_.activateWindow();
  }

  void PlaceSimWindow() {
    const QRect main_frame = form_.frameGeometry();
    // The window manager frames both alike; before the first show only the main window's
    // frame is known.
    sim_window_.adjustSize();
    const QSize frame = sim_window_.size() + (main_frame.size() - form_.size());
    const QRect screen = form_.screen()->availableGeometry();
    // A window's position is its frame's.
    const ScreenPoint place =
        PlaceBeside({main_frame.x(), main_frame.y(), main_frame.width(), main_frame.height()},
                    {frame.width(), frame.height()},
                    {screen.x(), screen.y(), screen.width(), screen.height()}, kWindowGap);
    sim_window_.move(place.X, place.Y);
  }

  TMForm& form_;
  // The context of the session's later calls: made before it, gone with the attachment.
  QObject later_;
  DemoSession session_;
  SimWindow sim_window_;
  std::optional<FrameWatch> frame_watch_;
  std::optional<FrameWatch> sim_frame_watch_;
  std::unique_ptr<QShortcut> show_again_;
};

}  // namespace

AttachDevices AttachDemo(const DemoOptions& options, std::optional<int>& exit_code,
                         std::function<void(SimulatedInstrument&)> watch_instrument) {
  return AttachDemoWith<DemoAttachment>(options, exit_code, std::move(watch_instrument));
}

}  // namespace kr29
