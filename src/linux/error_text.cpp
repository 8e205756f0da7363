#include <QString>

#include "app/platform.h"

namespace kr29 {

Text ErrorText(const char* what) {
  return QString::fromUtf8(what).toStdU16String();
}

}  // namespace kr29
