#include <windows.h>

#include <algorithm>

#include "app/platform.h"

namespace kr29 {

Text ErrorText(const char* what) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, what, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 1)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, what, -1, wide.data(), size);
  wide.resize(wide.size() - 1);  // the terminating zero
  return Text(wide.begin(), wide.end());
}

}  // namespace kr29
