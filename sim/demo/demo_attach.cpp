#include "sim/demo/demo_attach.h"

#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "sim/demo/demo_session.h"
#include "sim/demo/sim_window.h"

namespace kr29 {

namespace {

// Long enough for the window to be seen without an instrument first.
constexpr int kPlugDelayMs = 300;

QPushButton* UpdateButton(QWidget* window) {
  return window ? window->findChild<QPushButton*>(QStringLiteral("B1")) : nullptr;
}

// The demo on the Qt window, with the simulator's control window beside it.
class DemoLink : public DeviceLink {
 public:
  DemoLink(const DemoOptions& options, ProgramState& S, UiThread& ui, std::optional<int>& exit_code)
      : widget_(dynamic_cast<QWidget*>(S.MForm)),
        session_(options, S, ui, exit_code,
                 DemoShell{
                     .UpdateButtonEnabled =
                         [this] {
                           QPushButton* b1 = UpdateButton(widget_);
                           return b1 != nullptr && b1->isEnabled();
                         },
                     .ClickUpdate = [this] { UpdateButton(widget_)->click(); },
                     .CloseWindow =
                         [this] {
                           QTimer::singleShot(0, widget_, [widget = widget_] { widget->close(); });
                         },
                     .Later =
                         [this](int delay_ms, std::function<void()> call) {
                           QTimer::singleShot(delay_ms, &sim_window_, std::move(call));
                         },
                     .InMessageBox = [] { return QThread::currentThread()->loopLevel() > 1; },
                 }),
        sim_window_(session_.Instrument(), session_.Backend()) {
    if (options.SimWindow) {
      sim_window_.show();
    }
    QTimer::singleShot(kPlugDelayMs, &sim_window_, [this] { sim_window_.Plug(); });
  }

 private:
  QWidget* widget_;
  DemoSession session_;
  SimWindow sim_window_;
};

}  // namespace

AttachDevices DemoAttach(const DemoOptions& options, std::optional<int>& exit_code) {
  return [options, &exit_code](ProgramState& S, UiThread& ui) -> std::unique_ptr<DeviceLink> {
    return std::make_unique<DemoLink>(options, S, ui, exit_code);
  };
}

}  // namespace kr29
