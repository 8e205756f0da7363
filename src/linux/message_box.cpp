#include "linux/message_box.h"

#include <QAbstractButton>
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
  WaitForOwnerless(box);
}

bool AskOwnerlessQuestion(const Text& text, const Text& title, std::function<void()>& withdraw) {
  QMessageBox box(QMessageBox::Question, QString::fromStdU16String(title),
                  QString::fromStdU16String(text), QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  SpeakRussian(box, QMessageBox::Yes, u"&Да");
  SpeakRussian(box, QMessageBox::No, u"&Нет");
  withdraw = [&box] { box.done(QMessageBox::No); };
  WaitForOwnerless(box);
  withdraw = nullptr;
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace kr29
