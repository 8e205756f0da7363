#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "state/text.h"

namespace kr29 {

// The program's UTF-16 texts are Windows' wide strings as they stand.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* Wide(const Text& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// UTF-8 bytes as a wide string.
inline std::wstring FromUtf8(std::string_view text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace kr29
