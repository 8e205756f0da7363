#include "app/platform.h"

#include <QApplication>
#include <memory>
#include <string>

#include "linux/message_box.h"
#include "linux/termination_signals.h"
#include "linux/tmform.h"

namespace kr29 {

void ShowStartupError(const Text& text, const char* program) {
  // Before the program's run there is no toolkit yet: one of its own for the box, named as
  // the program, which window managers show in the empty title.
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  int argc = 1;
  std::unique_ptr<QApplication> toolkit;
  if (QApplication::instance() == nullptr) {
    toolkit = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setWindowIcon(ProgramIcon());
  // SIGTERM and SIGINT close the box, as they close the window.
  const TerminationSignals close_on_signal;
  ShowOwnerlessMessageBox(text, u"", MessageIcon::Error);
}

}  // namespace kr29
