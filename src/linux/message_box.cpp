#include "linux/message_box.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace kr29 {
namespace {

// exec() on a parentless box is application-modal and would block the main window; a
// non-modal box waited for in a local loop leaves it usable.
void WaitForNonModal(QMessageBox& box) {
  box.setWindowModality(Qt::NonModal);
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
  box.show();
  loop.exec();
}

// The toolkit names its standard buttons from its translation; without one installed they
// would read in English in an all-Russian program.
void SpeakRussian(QMessageBox& box, QMessageBox::StandardButton which, const char16_t* text) {
  QAbstractButton* button = box.button(which);
  const QString english =
      which == QMessageBox::Yes ? QStringLiteral("&Yes") : QStringLiteral("&No");
  if (button != nullptr && button->text() == english) {
    button->setText(QString::fromUtf16(text));
  }
}

}  // namespace

void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdU16String(title), QString::fromStdU16String(text),
                  QMessageBox::Ok);
  WaitForNonModal(box);
}

// No parent widget: the box keeps the toolkit's own look instead of taking the window's
// fonts, and only its window is tied to the window's.
QuestionBox::QuestionBox(QWidget& window, const Text& text, const Text& title)
    : window_(window),
      box_(QMessageBox::Question, QString::fromStdU16String(title), QString::fromStdU16String(text),
           QMessageBox::Yes | QMessageBox::No) {
  box_.setDefaultButton(QMessageBox::No);
  box_.setEscapeButton(QMessageBox::No);
  SpeakRussian(box_, QMessageBox::Yes, u"&Да");
  SpeakRussian(box_, QMessageBox::No, u"&Нет");
}

bool QuestionBox::Ask() {
  box_.winId();
  if (QWindow* above = window_.windowHandle()) {
    box_.windowHandle()->setTransientParent(above);
  }
  WaitForNonModal(box_);
  return box_.clickedButton() == box_.button(QMessageBox::Yes);
}

void QuestionBox::Withdraw() {
  box_.done(QMessageBox::No);
}

void QuestionBox::BringToFront() {
  box_.raise();
  box_.activateWindow();
}

}  // namespace kr29
