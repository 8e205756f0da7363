#include "app/reporting_call.h"

#include <exception>

#include "app/platform.h"

namespace kr29 {

void CallReportingErrors(View& view, const std::function<void()>& handler) {
  Text message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = ErrorText(error.what());
  } catch (...) {
    message = u"Неизвестная ошибка";
  }
  // Shown outside the catch blocks, once the exception itself is gone.
  view.ShowMessageBox(message, u"", MessageIcon::Error);
}

}  // namespace kr29
