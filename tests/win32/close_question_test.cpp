// Closing the Win32 window while an update writes the simulated instrument, through the
// program's own wiring of the window to its handlers.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/close_question.h"
#include "app/form_wiring.h"
#include "app/platform.h"
#include "app/steady_clock.h"
#include "device/hid_device.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/update_session.h"
#include "tests/win32/display.h"
#include "tests/win32/pump_messages.h"
#include "win32/control_ids.h"
#include "win32/tmform.h"

namespace kr29::testing {
namespace {

namespace ids = win32_controls;

constexpr int kMessageBoxText = 0xFFFF;  // the static control of a message box's text

struct UpdateEvents : UpdateListener {
  void UpdateBegan() override { ++began; }
  void UpdateEnded(const Text& /*result*/) override { ++ended; }
  int began = 0;
  int ended = 0;
};

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)), L'\0');
  GetWindowTextW(window, text.data(), static_cast<int>(text.size() + 1));
  return text;
}

// The message box open on this thread, if any.
HWND OpenBox() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(result) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The window has ended its message loop.
bool QuitPosted() {
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

class CloseDuringUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) {
      GTEST_SKIP() << "the window needs a display: run under xvfb-run";
    }
    backend_.PlugInstrument(instrument_);
    device_ = std::make_unique<HidDevice>(backend_, backend_.ListDevices().front());
    device_->CheckOut();
    form_ = std::make_unique<TMForm>();
    S.MForm = form_.get();
    S.SystemClock = &clock_;
    S.CurrentDevice = device_.get();
    S.UpdateEvents = &updates_;
    close_question_.emplace(S);
    BindHandlers(*form_, S, *close_question_);
    form_->Show();
  }
  void TearDown() override { current = nullptr; }

  HWND Control(int id) const { return GetDlgItem(form_->Handle(), id); }
  int Progress() const {
    return static_cast<int>(SendMessageW(Control(ids::Pr1), PBM_GETPOS, 0, 0));
  }
  bool Logged(const wchar_t* line) const {
    HWND log = GetDlgItem(Control(ids::Panel1), ids::LB);
    return SendMessageW(log, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(line)) != LB_ERR;
  }

  // Presses Update once the poll has enabled it and waits until blocks go out.
  void StartUpdate() {
    ASSERT_TRUE(PumpMessagesUntil([&] { return IsWindowEnabled(Control(ids::B1)) != 0; }));
    SendMessageW(Control(ids::B1), BM_CLICK, 0, 0);
    ASSERT_TRUE(UpdateRunning(S));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Progress() >= 3 * 16; }));
  }

  // A close request as the title bar's close button or Alt+F4 delivers it. Whatever the
  // question does, it has been answered on return.
  void RequestClose() { SendMessageW(form_->Handle(), WM_CLOSE, 0, 0); }

  // From now on, the question is checked and answered `answer` as soon as it is open; with
  // No, only once three more blocks have gone out while it waited. With kLetTheUpdateEnd it
  // is left open and the update is brought to its last blocks instead.
  void AnswerQuestion(int answer) {
    answer_ = answer;
    current = this;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
      if (current != nullptr && current->LookAtQuestion()) {
        KillTimer(nullptr, timer);
      }
    });
  }

  // The Linux window's text and buttons, No the default, titled like the main window.
  void CheckQuestion(HWND box) const {
    wchar_t text[256] = {};
    GetDlgItemTextW(box, kMessageBoxText, text, 256);
    EXPECT_EQ(std::wstring(text),
              L"Идёт обновление прошивки. Прервать его? Прибор придётся прошить заново.");
    EXPECT_EQ(TextOf(box), TextOf(form_->Handle()));
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    HWND no = GetDlgItem(box, IDNO);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(GetWindowLongW(no, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Owned, so that it stays in front of the main window, which stays usable.
    EXPECT_EQ(GetWindow(box, GW_OWNER), form_->Handle());
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  }

  // True once the question has been answered.
  bool LookAtQuestion() {
    HWND box = OpenBox();
    if (box == nullptr) {
      return false;
    }
    if (!asked_) {
      asked_ = true;
      progress_when_asked_ = Progress();
      CheckQuestion(box);
      if (inside_) {
        inside_(box);
      }
    }
    if (answer_ == kLeaveOpen) {
      return true;
    }
    if (answer_ == kLetTheUpdateEnd) {
      S.FlashAddress = S.FlashEnd - 4 * 16;
      return true;
    }
    if (answer_ == IDNO && Progress() < progress_when_asked_ + 3 * 16) {
      return false;  // blocks must keep going out while it waits
    }
    blocks_while_asked_ = Progress() - progress_when_asked_;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, answer_)));
    return true;
  }

  static inline CloseDuringUpdateTest* current = nullptr;
  static constexpr int kLetTheUpdateEnd = 0;
  static constexpr int kLeaveOpen = -1;

  SteadyClock clock_;
  SimulatedInstrument instrument_{clock_};
  SimulatedHidBackend backend_;
  std::unique_ptr<HidDevice> device_;
  UpdateEvents updates_;
  ProgramState S;
  std::unique_ptr<TMForm> form_;
  std::optional<CloseQuestion> close_question_;
  int answer_ = IDNO;
  std::function<void(HWND box)> inside_;  // run once the question is open, before the answer
  bool asked_ = false;
  int progress_when_asked_ = 0;
  int blocks_while_asked_ = 0;
};

TEST_F(CloseDuringUpdateTest, NoKeepsTheUpdateRunningAndItCompletes) {
  StartUpdate();
  AnswerQuestion(IDNO);
  RequestClose();
  EXPECT_TRUE(asked_);
  EXPECT_GE(blocks_while_asked_, 3 * 16);
  EXPECT_FALSE(QuitPosted());
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_TRUE(UpdateRunning(S));
  EXPECT_EQ(S.CurrentDevice, device_.get());
  EXPECT_EQ(updates_.ended, 0);

  // The rest of the range in a few blocks: the end of the transfer is what counts here.
  S.FlashAddress = S.FlashEnd - 4 * 16;
  EXPECT_TRUE(PumpMessagesUntil([&] { return Logged(L"Прошивка успешно"); }));
  EXPECT_EQ(updates_.ended, 1);
}

TEST_F(CloseDuringUpdateTest, AnUpdateThatEndsBehindTheQuestionTakesItAway) {
  StartUpdate();
  AnswerQuestion(kLetTheUpdateEnd);
  RequestClose();  // returns once the box has gone
  EXPECT_TRUE(asked_);
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_FALSE(QuitPosted());
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_TRUE(Logged(L"Прошивка успешно"));
  EXPECT_EQ(updates_.ended, 1);
}

TEST_F(CloseDuringUpdateTest, YesEndsTheUpdateAndClosesTheWindow) {
  StartUpdate();
  AnswerQuestion(IDYES);
  RequestClose();
  EXPECT_TRUE(asked_);
  EXPECT_TRUE(QuitPosted());
  EXPECT_FALSE(UpdateRunning(S));
  EXPECT_EQ(updates_.ended, 1);
  EXPECT_EQ(S.CurrentDevice, nullptr);  // FormClose ran
}

TEST_F(CloseDuringUpdateTest, WithoutAnUpdateTheWindowClosesWithoutAsking) {
  ASSERT_TRUE(PumpMessagesUntil([&] { return S.SerialRead; }));
  AnswerQuestion(IDNO);
  RequestClose();
  EXPECT_FALSE(asked_);
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

// A second close request (the title bar's button clicked again) is the one already asked
// about: it brings the question to the front and leaves the window as it is.
TEST_F(CloseDuringUpdateTest, ACloseWhileTheQuestionIsOpenOnlyPointsAtIt) {
  StartUpdate();
  inside_ = [this](HWND box) {
    SetForegroundWindow(form_->Handle());
    ASSERT_EQ(GetForegroundWindow(), form_->Handle());
    RequestClose();
    EXPECT_EQ(OpenBox(), box);
    EXPECT_EQ(GetForegroundWindow(), box);
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_FALSE(QuitPosted());
  };
  AnswerQuestion(IDNO);
  RequestClose();
  EXPECT_TRUE(asked_);
  EXPECT_TRUE(IsWindow(form_->Handle()));
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_FALSE(QuitPosted());
  EXPECT_TRUE(UpdateRunning(S));
}

// A scripted end (the demo's, a console's) does not wait for the question.
TEST_F(CloseDuringUpdateTest, AScriptedCloseWhileTheQuestionIsOpenStillCloses) {
  StartUpdate();
  inside_ = [this](HWND) { form_->CloseWithoutAsking(); };
  AnswerQuestion(kLeaveOpen);
  RequestClose();
  EXPECT_TRUE(asked_);
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_TRUE(QuitPosted());
  EXPECT_FALSE(UpdateRunning(S));
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

TEST_F(CloseDuringUpdateTest, AScriptedCloseDoesNotAsk) {
  StartUpdate();
  AnswerQuestion(IDNO);
  form_->CloseWithoutAsking();
  EXPECT_TRUE(PumpMessagesUntil([&] { return S.CurrentDevice == nullptr; }));
  EXPECT_FALSE(asked_);
  EXPECT_FALSE(UpdateRunning(S));
}

}  // namespace
}  // namespace kr29::testing
