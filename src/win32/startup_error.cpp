/*
 * Passes a startup error to an ownerless box, leaving the program's name out.
 */
#include "app/platform.h"

#include "win32/message_box.h"

namespace kr29 {

void ShowStartupError(const Text& text, const char* /*program*/) {
  ShowOwnerlessMessageBox(text, u"", MessageIcon::Error);
}

}  // namespace kr29
