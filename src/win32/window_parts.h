#pragma once

#include <windows.h>

#include "state/text.h"
#include "win32/wide_text.h"

namespace kr29 {

// Heights as Windows reads them: negative, the character height; positive, the cell height.
inline HFONT Font(const wchar_t* family, int height, bool bold = false) {
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, family);
}

// A visible child control in `font`, told apart from its siblings by `id`.
inline HWND Control(HWND parent, const wchar_t* window_class, int id, DWORD style, DWORD ex_style,
                    int left, int top, int width, int height, HFONT font, const Text& text = u"") {
  HWND control =
      CreateWindowExW(ex_style, window_class, Wide(text), WS_CHILD | WS_VISIBLE | style, left, top,
                      width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// A window class as the program's top-level windows have it: the arrow cursor and the
// button-face background.
inline WNDCLASSEXW PlainWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = name;
  return window_class;
}

// A hidden top-level window of a registered class whose client area is `width` × `height`
// inside the frame that `style` gives, made for `owner` (see WindowOwner).
inline HWND CreateTopLevelWindow(const wchar_t* window_class, DWORD style, int width, int height,
                                 const Text& title, void* owner) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  return CreateWindowExW(0, window_class, Wide(title), style, CW_USEDEFAULT, CW_USEDEFAULT,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                         GetModuleHandleW(nullptr), owner);
}

// The object a window was created for (CreateWindowExW's last argument), kept in its user
// data from WM_NCCREATE on. Null for the messages before its constructor has the window's
// handle, and once it has let go of the window (user data cleared).
template <typename Owner>
Owner* WindowOwner(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return owner != nullptr && owner->Handle() == window ? owner : nullptr;
}

}  // namespace kr29
