#include "app/reporting_call.h"

#include <QString>
#include <exception>

namespace kr29 {

void CallReportingErrors(View& view, const std::function<void()>& handler) {
  Text message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what()).toStdU16String();
  } catch (...) {
    message = u"Неизвестная ошибка";
  }
  view.ShowMessageBox(message, u"", MessageIcon::Error);
}

}  // namespace kr29
