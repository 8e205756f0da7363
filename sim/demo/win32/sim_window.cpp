/*
 * Builds the control window from Win32 controls and routes their notifications to controls_.
 * Messages arrive at the static WindowProc, which finds the SimWindow behind the handle and calls
 * Handle(); WM_COMMAND goes on to Command(), which tells the controls apart by ID. Plugging and
 * unplugging end in ShowPlugged(), which reads the state back from controls_. The window stays
 * hidden until ShowBeside() places and shows it.
 */
#include "sim/demo/win32/sim_window.h"

#include <commctrl.h>

#include "sim/demo/win32/sim_window_ids.h"
#include "sim/demo/window_placement.h"
#include "win32/wide_text.h"
#include "win32/window_parts.h"

namespace kr29 {

namespace {

namespace ids = sim_window_controls;

constexpr int kClientWidth = 240;
// Fits the last fault button: it starts at 94 + 2 * 30 = 154, is 24 high and leaves a margin of
// 10, which makes 188. Another fault needs 30 more.
constexpr int kClientHeight = 188;
constexpr int kMargin = 10;
constexpr int kButtonHeight = 24;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Between the main window and this one, so that neither frame touches the other.
constexpr int kWindowGap = 12;

HWND CreateSimWindow(WNDPROC procedure, void* owner) {
  // A class name can be registered only once, so the static initializer does it on the first call
  // and later windows reuse it.
  static const bool registered = [procedure] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const WNDCLASSEXW window_class = PlainWindowClass(ids::kClass, procedure);
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
  return CreateTopLevelWindow(ids::kClass, kStyle, kClientWidth, kClientHeight,
                              SimControls::WindowTitle, owner);
}

ScreenRect FromRect(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

SimWindow::SimWindow(SimulatedInstrument& instrument, SimulatedHidBackend& backend)
    : controls_(instrument, backend),
      font_(Font(L"Tahoma", -11)),
      window_(CreateSimWindow(WindowProc, this)) {
  constexpr int width = kClientWidth - 2 * kMargin;
  // For a width of 220 this is (220 - 5) / 2 = 107, leaving 6 pixels between the buttons.
  constexpr int half = (width - kMargin / 2) / 2;
  Control(window_, L"STATIC", ids::State, SS_LEFT | SS_NOPREFIX, 0, kMargin, kMargin, width, 16,
          font_);
  Control(window_, L"BUTTON", ids::Plug, BS_PUSHBUTTON | WS_TABSTOP, 0, kMargin, 32, half,
          kButtonHeight, font_, SimControls::PlugCaption);
  Control(window_, L"BUTTON", ids::Unplug, BS_PUSHBUTTON | WS_TABSTOP, 0,
          kClientWidth - kMargin - half, 32, half, kButtonHeight, font_,
          SimControls::UnplugCaption);

  Control(window_, L"STATIC", 0, SS_LEFT | SS_NOPREFIX, 0, kMargin, 67, 110, 16, font_,
          SimControls::BatteryCaption);
  HWND battery = Control(window_, L"EDIT", ids::Battery, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP,
                         WS_EX_CLIENTEDGE, 125, 64, 80, 21, font_);
  // The arrows attach themselves to the field's right edge and keep its number.
  HWND arrows = Control(window_, UPDOWN_CLASSW, ids::BatteryArrows,
                        UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0,
                        0, 0, font_);
  // Buddy, then range, then position: the position is clamped to the range, and setting it writes
  // the number into the buddy field. Without thousands separators GetDlgItemInt() can read that
  // number back.
  SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(battery), 0);
  SendMessageW(arrows, UDM_SETRANGE32, 0, 0xFFFF);
  SendMessageW(arrows, UDM_SETPOS32, 0, SimControls::kDefaultBatteryRaw);

  for (std::size_t fault = 0; fault < SimControls::kFaultCount; ++fault) {
    // Fault 1 gets ID 211 and top 94 + 30 = 124; Command() takes the fault back out of the ID.
    Control(window_, L"BUTTON", ids::kFirstFault + static_cast<int>(fault),
            BS_PUSHBUTTON | WS_TABSTOP, 0, kMargin, 94 + 30 * static_cast<int>(fault), width,
            kButtonHeight, font_, SimControls::FaultCaption(fault));
  }
  ShowPlugged();
}

SimWindow::~SimWindow() {
  // The owner pointer goes first, so messages sent during DestroyWindow() fall through to
  // DefWindowProcW(); the font goes last, as the controls use it until they are destroyed.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  DeleteObject(font_);
}

void SimWindow::Plug() {
  controls_.Plug();
  ShowPlugged();
}

void SimWindow::ShowBeside(HWND main_window) {
  RECT main_frame{};
  GetWindowRect(main_window, &main_frame);
  RECT frame{};
  GetWindowRect(window_, &frame);
  RECT work{};
  // The work area is the primary monitor's, without the taskbar.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const ScreenRect own = FromRect(frame);
  const ScreenPoint place =
      PlaceBeside(FromRect(main_frame), {own.Width, own.Height}, FromRect(work), kWindowGap);
  // SWP_NOSIZE makes the zero width and height ignored; neither call activates the window.
  SetWindowPos(window_, nullptr, place.X, place.Y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNOACTIVATE);
}

LRESULT CALLBACK SimWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SimWindow* self = WindowOwner<SimWindow>(window, message, lparam);
  // Messages can come before the owner is known or after the destructor has cleared it.
  return self != nullptr ? self->Handle(message, wparam, lparam)
                         : DefWindowProcW(window, message, wparam, lparam);
}

LRESULT SimWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_CLOSE:
      // The program goes on without it, as without the Qt demo's.
      ShowWindow(window_, SW_HIDE);
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

void SimWindow::Command(int control, int notice) {
  if (control == ids::Battery && notice == EN_CHANGE) {
    BOOL number = FALSE;
    const UINT raw = GetDlgItemInt(window_, ids::Battery, &number, FALSE);
    // An empty field gives number == FALSE, and a typed 70000 exceeds 65535: either way the
    // instrument keeps its last value.
    if (number && raw <= 0xFFFF) {
      controls_.SetBattery(static_cast<std::uint16_t>(raw));
    }
    return;
  }
  if (notice != BN_CLICKED) {
    return;
  }
  if (control == ids::Plug) {
    Plug();
  } else if (control == ids::Unplug) {
    controls_.Unplug();
    ShowPlugged();
  } else if (control >= ids::kFirstFault &&
             control < ids::kFirstFault + static_cast<int>(SimControls::kFaultCount)) {
    controls_.InjectFault(static_cast<std::size_t>(control - ids::kFirstFault));
  }
}

void SimWindow::ShowPlugged() {
  const bool plugged = controls_.Plugged();
  SetDlgItemTextW(window_, ids::State, Wide(controls_.StateText()));
  EnableWindow(GetDlgItem(window_, ids::Plug), plugged ? FALSE : TRUE);
  EnableWindow(GetDlgItem(window_, ids::Unplug), plugged ? TRUE : FALSE);
}

}  // namespace kr29
