#include "win32/tmform.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "app/form_layout.h"
#include "app/progress_bar_moves.h"
#include "win32/control_ids.h"
#include "win32/log_rows.h"
#include "win32/message_box.h"
#include "win32/owned_dialog.h"
#include "win32/precise_wake.h"
#include "win32/resource_ids.h"
#include "win32/wide_text.h"
#include "win32/window_parts.h"
#include "window/window_handlers.h"

namespace kr29 {
namespace {

namespace ids = win32_controls;

namespace layout = form_layout;

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr wchar_t kPanelClass[] = L"TMFormPanel";

// A label that sizes itself to its text, as the window's labels do.
void FitToText(HWND label) {
  // The count passed below is one more than the length, for the terminator, which lands on the
  // string's own closing null.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)), L'\0');
  GetWindowTextW(label, text.data(), static_cast<int>(text.size() + 1));
  HDC dc = GetDC(label);
  // A fresh DC has the system font selected, so the label's own must go in before measuring; the
  // previous one goes back before the DC is released.
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // An empty text keeps this size: no width, but still one line high.
  SIZE size{0, metrics.tmHeight};
  if (!text.empty()) {
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  }
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT Font(const layout::Font& font) {
  return kr29::Font(Wide(font.family), font.height, font.bold);
}

// A child control where the layout puts it.
HWND Place(HWND parent, const wchar_t* window_class, int id, DWORD style, DWORD ex_style,
           const layout::Control& control, HFONT font, const Text& text = u"") {
  const layout::Place& place = control.place;
  return Control(parent, window_class, id, style, ex_style, place.left, place.top, place.width,
                 place.height, font, text);
}

HWND Label(HWND parent, int id, const layout::Control& control, HFONT font, const Text& text) {
  HWND label = Place(parent, L"STATIC", id, SS_LEFT | SS_NOPREFIX, 0, control, font, text);
  FitToText(label);
  return label;
}

// Panel1 only groups LB and Button1: what its children tell it goes on to the window.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      return SendMessageW(GetParent(panel), message, wparam, lparam);
    default:
      return DefWindowProcW(panel, message, wparam, lparam);
  }
}

// The program's icon at the size the system shows for `metric`; shared, never destroyed.
HICON ProgramIcon(int metric) {
  const int size = GetSystemMetrics(metric);
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(KR29_PROGRAM_ICON), IMAGE_ICON, size, size,
                                       LR_SHARED));
}

void RegisterClasses(WNDPROC form_proc) {
  // The static's initializer runs once per process, so later forms reuse both classes, with the
  // window procedure given first.
  static const bool registered = [form_proc] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW window_class = PlainWindowClass(ids::kFormClass, form_proc);
    window_class.hIcon = ProgramIcon(SM_CXICON);
    window_class.hIconSm = ProgramIcon(SM_CXSMICON);
    RegisterClassExW(&window_class);
    // The panel's class is the form's with another procedure and name and without the icons.
    window_class.lpfnWndProc = PanelProc;
    window_class.lpszClassName = kPanelClass;
    window_class.hIcon = nullptr;
    window_class.hIconSm = nullptr;
    RegisterClassExW(&window_class);
    return true;
  }();
  (void)registered;
}

HWND CreateForm(WNDPROC form_proc, void* form) {
  RegisterClasses(form_proc);
  return CreateTopLevelWindow(ids::kFormClass, kFormStyle, layout::kClientWidth,
                              layout::kClientHeight, u"", form);
}

}  // namespace

TMForm::TMForm()
    : fonts_{Font(layout::kWindowFont), Font(layout::B1.font), Font(layout::Label1.font),
             Font(layout::L33.font),    Font(layout::L3.font), Font(layout::LB.font)},
      window_(CreateForm(WindowProc, this)),
      timers_{ProgramTimer{TimerIntervalMs(TimerId::Timer1), [this] { Tick(TimerId::Timer1); }},
              ProgramTimer{TimerIntervalMs(TimerId::Timer2), [this] { Tick(TimerId::Timer2); }},
              ProgramTimer{TimerIntervalMs(TimerId::Timer3), [this] { Tick(TimerId::Timer3); }}} {
  b1_ = Place(window_, L"BUTTON", ids::B1, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, layout::B1,
              fonts_.b1, UpdateButtonCaption);
  pr1_ = Place(window_, PROGRESS_CLASSW, ids::Pr1, 0, 0, layout::Pr1, fonts_.window);
  SendMessageW(pr1_, PBM_SETRANGE32, 0, 127);
  SendMessageW(pr1_, PBM_SETPOS, 0, 0);
  label1_ = Label(window_, ids::Label1, layout::Label1, fonts_.label1, u"");
  Label(window_, ids::L33, layout::L33, fonts_.caption, SerialCaption);
  e1_ =
      Place(window_, L"EDIT", ids::E1, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, layout::E1, fonts_.window);
  Label(window_, ids::L44, layout::L44, fonts_.caption, BatteryCaption);
  l3_ = Label(window_, ids::L3, layout::L3, fonts_.battery, u"");

  HWND panel1 =
      Place(window_, kPanelClass, ids::Panel1, WS_CLIPCHILDREN, 0, layout::Panel1, fonts_.window);
  // Drawn here, each line in as many rows as it takes to show it whole.
  lb_ = Place(panel1, L"LISTBOX", ids::LB,
              WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS,
              WS_EX_CLIENTEDGE, layout::LB, fonts_.log);
  Place(panel1, L"BUTTON", ids::Button1, BS_PUSHBUTTON, 0, layout::Button1, fonts_.window,
        ClearLogCaption);

  // Set on the window as well: the taskbar and the task switcher ask the window for it.
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXICON)));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXSMICON)));
  timers_[static_cast<int>(TimerId::Timer1)].SetEnabled(true);
}

// The order matters: timers stop first, so that no tick meets a half-destroyed form; with the user
// data cleared, messages sent during DestroyWindow go to DefWindowProcW instead of this object;
// the fonts go last, after the controls that draw with them.
TMForm::~TMForm() {
  for (ProgramTimer& timer : timers_) {
    timer.SetEnabled(false);
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  for (HFONT font :
       {fonts_.window, fonts_.b1, fonts_.label1, fonts_.caption, fonts_.battery, fonts_.log}) {
    DeleteObject(font);
  }
}

void TMForm::Show() {
  // The work area leaves out the taskbar. With one 60 wide at the left of a 1920 wide screen and a
  // frame of 574, the left edge is 60 + (1860 - 574) / 2 = 703.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

Text TMForm::Caption() const {
  std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(window_)), L'\0');
  GetWindowTextW(window_, caption.data(), static_cast<int>(caption.size() + 1));
  return Text(caption.begin(), caption.end());
}

void TMForm::AppendLog(const Text& line) {
  // LB_ADDSTRING leaves the selection and the top line alone: the log does not follow. It asks
  // for the line's height (WM_MEASUREITEM) before it returns.
  adding_rows_ = static_cast<int>(LogRows(lb_, fonts_.log, line).size());
  SendMessageW(lb_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line)));
}

void TMForm::ClearLog() {
  SendMessageW(lb_, LB_RESETCONTENT, 0, 0);
}

void TMForm::SetStatusText(const Text& text) {
  SetWindowTextW(label1_, Wide(text));
  // A new text leaves the control's size as it was, so a longer one would be cut off without this.
  FitToText(label1_);
}

void TMForm::SetSerialText(const Text& text) {
  SetWindowTextW(e1_, Wide(text));
}

void TMForm::SetBatteryText(const Text& text) {
  SetWindowTextW(l3_, Wide(text));
  FitToText(l3_);
}

void TMForm::SetWindowCaption(const Text& text) {
  SetWindowTextW(window_, Wide(text));
}

void TMForm::SetUpdateEnabled(bool enabled) {
  EnableWindow(b1_, enabled ? TRUE : FALSE);
}

void TMForm::SetProgressMax(std::int32_t max) {
  SendMessageW(pr1_, PBM_SETRANGE32, 0, max);
}

void TMForm::SetProgressPosition(std::int32_t position) {
  // Wine's bar repaints at once when it moves, about 1.5 ms: within a tick that would come
  // before the block timer is started again and so lengthen the pace. The bar moves once the
  // tick is over, or before a message box opens within it.
  if (ticks_running_ > 0) {
    // Only the latest position is kept: several set within one tick end as a single move.
    pending_position_ = position;
    return;
  }
  ShowProgressPosition(position);
}

void TMForm::ShowPendingProgress() {
  if (pending_position_) {
    ShowProgressPosition(*pending_position_);
    pending_position_.reset();
  }
}

// MovesTheBar decides from the bar's range, position and width in pixels whether the new position
// is worth sending, which spares the repaint otherwise.
void TMForm::ShowProgressPosition(std::int32_t position) {
  PBRANGE range{};
  SendMessageW(pr1_, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  RECT bar{};
  GetClientRect(pr1_, &bar);
  const ShownProgress shown{range.iLow, range.iHigh,
                            static_cast<std::int32_t>(SendMessageW(pr1_, PBM_GETPOS, 0, 0)),
                            static_cast<int>(bar.right - bar.left)};
  if (MovesTheBar(shown, position)) {
    SendMessageW(pr1_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
}

void TMForm::SetTimerEnabled(TimerId timer, bool enabled) {
  // The enumerator's value is the index, so the constructor has to list the timers in the
  // enumerators' order.
  timers_[static_cast<int>(timer)].SetEnabled(enabled);
}

void TMForm::SetTimerFloorMs(int floor_ms) {
  for (ProgramTimer& timer : timers_) {
    timer.SetFloorMs(floor_ms);
  }
}

void TMForm::ShowMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  // The box holds up the rest of the tick until it is answered, and the bar would lag behind as
  // long.
  ShowPendingProgress();
  ShowOwnerlessMessageBox(text, title, icon);
}

bool TMForm::AskQuestion(const Text& text) {
  std::function<void()> withdraw;  // nothing takes this question back
  return Ask(text, withdraw);
}

bool TMForm::Ask(const Text& text, std::function<void()>& withdraw) {
  OwnedDialog question(window_);
  const OwnedDialog* outer = std::exchange(open_question_, &question);
  const bool yes = AskOwnerlessQuestion(text, Caption(), withdraw);
  open_question_ = outer;
  return yes;
}

LRESULT CALLBACK TMForm::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  TMForm* form = WindowOwner<TMForm>(window, message, lparam);
  return form != nullptr ? form->Handle(message, wparam, lparam)
                         : DefWindowProcW(window, message, wparam, lparam);
}

LRESULT TMForm::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        Command(LOWORD(wparam));
      }
      return 0;
    case WM_CLOSE:
      // A request made while the question is open is the one being asked about: it only
      // points the user at the question.
      if (!asking_close_) {
        Close();
      } else if (open_question_ != nullptr && open_question_->Box() != nullptr) {
        SetForegroundWindow(open_question_->Box());
      }
      return 0;
    case WM_SYSCOMMAND: {
      // The window's move, size and system menu each run a loop of their own in there.
      const ForeignMessageLoop system_loop;
      return DefWindowProcW(window_, message, wparam, lparam);
    }
    case WM_MEASUREITEM: {
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      item.itemHeight = static_cast<UINT>(adding_rows_ * layout::kLogLineHeight);
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawLogLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam), fonts_.log);
      return TRUE;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

void TMForm::Tick(TimerId timer) {
  // A count, not a flag, since a message box inside a tick lets further ticks run: the inner one
  // takes it from 1 to 2 and back to 1, and the outer tick still holds positions back afterwards.
  ++ticks_running_;
  if (OnTimerTick) {
    OnTimerTick(timer);
  }
  --ticks_running_;
  ShowPendingProgress();
}

void TMForm::Command(int control) {
  if (control == win32_controls::B1 && OnUpdateClick) {
    OnUpdateClick();
  } else if (control == win32_controls::Button1 && OnClearLogClick) {
    OnClearLogClick();
  }
}

void TMForm::Close() {
  if (closed_) {
    return;
  }
  if (!close_unasked_ && ConfirmClose) {
    // The question's box runs its own message loop: ticks and notifications go on inside.
    asking_close_ = true;
    const bool confirmed = ConfirmClose();
    asking_close_ = false;
    if (!confirmed && !close_unasked_) {
      return;
    }
  }
  closed_ = true;
  // The window itself is destroyed with this object, after the message loop.
  if (OnClose) {
    OnClose();
  }
  PostQuitMessage(0);
}

void TMForm::CloseWithoutAsking() {
  close_unasked_ = true;
  if (asking_close_ && open_question_ != nullptr && open_question_->Box() != nullptr) {
    // A close is under way and waits for the question: without it, it goes on.
    PostMessageW(open_question_->Box(), WM_COMMAND, IDNO, 0);
  } else {
    PostMessageW(window_, WM_CLOSE, 0, 0);
  }
}

void RunMessageLoop(const TMForm& form) {
  // Keyboard navigation between the window's controls (only B1 is a tab stop).
  RunOwnMessageLoop([&form](MSG& message) { return IsDialogMessageW(form.Handle(), &message); });
}

}  // namespace kr29
