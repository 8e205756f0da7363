#include "ui/qt/message_box.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QString>

namespace kr29 {

void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdU16String(title), QString::fromStdU16String(text),
                  QMessageBox::Ok);
  // exec() on a parentless box is application-modal and would block the main window; a
  // non-modal box waited for in a local loop leaves it usable.
  box.setWindowModality(Qt::NonModal);
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
  box.show();
  loop.exec();
}

}  // namespace kr29
