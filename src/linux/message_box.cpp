#include "linux/message_box.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QString>

namespace kr29 {
namespace {

// exec() on a parentless box is application-modal and would block the main window; a
// non-modal box waited for in a local loop leaves it usable.
void WaitForOwnerless(QMessageBox& box) {
  box.setWindowModality(Qt::NonModal);
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
  box.show();
  loop.exec();
}

}  // namespace

void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdU16String(title), QString::fromStdU16String(text),
                  QMessageBox::Ok);
  WaitForOwnerless(box);
}

bool AskOwnerlessQuestion(const Text& text, const Text& title) {
  QMessageBox box(QMessageBox::Question, QString::fromStdU16String(title),
                  QString::fromStdU16String(text), QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  WaitForOwnerless(box);
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace kr29
