#include "app/startup_error.h"

#include <QApplication>
#include <memory>

#include "app/termination_signals.h"
#include "linux/message_box.h"

namespace kr29 {

void ShowStartupError(const Text& text) {
  // Before the program's run there is no toolkit yet: one of its own for the box.
  std::unique_ptr<QApplication> toolkit;
  if (QApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "kr29-flasher";
    static char* argv[] = {name, nullptr};
    toolkit = std::make_unique<QApplication>(argc, argv);
  }
  // SIGTERM and SIGINT close the box, as they close the window.
  const TerminationSignals close_on_signal;
  ShowOwnerlessMessageBox(text, u"", MessageIcon::Error);
}

}  // namespace kr29
