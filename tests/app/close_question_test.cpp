// Closing the real window while an update writes the simulated instrument, through the
// program's own wiring of the window to its handlers.
#include <signal.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <optional>

#include "app/close_question.h"
#include "app/form_wiring.h"
#include "app/platform.h"
#include "app/steady_clock.h"
#include "device/hid_device.h"
#include "discovery/discovery_handlers.h"
#include "linux/termination_signals.h"
#include "linux/tmform.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/update_session.h"
#include "tests/linux/qt_wait.h"

namespace kr29::testing {
namespace {

struct UpdateEvents : UpdateListener {
  void UpdateBegan() override { ++began; }
  void UpdateEnded(const Text& /*result*/) override { ++ended; }
  int began = 0;
  int ended = 0;
};

QMessageBox* OpenQuestion() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible() && box->icon() == QMessageBox::Question) {
      return box;
    }
  }
  return nullptr;
}

class CloseDuringUpdateTest : public ::testing::Test {
 protected:
  CloseDuringUpdateTest() {
    backend_.PlugInstrument(instrument_);
    device_ = std::make_unique<HidDevice>(backend_, backend_.ListDevices().front());
    device_->CheckOut();
    S.MForm = &form;
    S.SystemClock = &clock_;
    S.CurrentDevice = device_.get();
    S.UpdateEvents = &updates;
    close_question_.emplace(S);
    BindHandlers(form, S, *close_question_);
    form.show();
  }

  int Progress() { return form.findChild<QProgressBar*>(QStringLiteral("Pr1"))->value(); }
  bool Logged(const QString& line) {
    return !form.findChild<QListWidget*>(QStringLiteral("LB"))
                ->findItems(line, Qt::MatchExactly)
                .isEmpty();
  }

  // Presses Update once the poll has enabled it and waits until blocks go out.
  void StartUpdate() {
    auto* b1 = form.findChild<QPushButton*>(QStringLiteral("B1"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return b1->isEnabled(); }));
    QTest::mouseClick(b1, Qt::LeftButton);
    ASSERT_TRUE(UpdateRunning(S));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Progress() >= 3 * 16; }));
  }

  // A close request as the window manager's close button or Alt+F4 delivers it.
  bool RequestClose() {
    QCloseEvent event;
    QCoreApplication::sendEvent(form.windowHandle(), &event);
    return !form.isVisible();
  }

  // Once the question is open: checks it, lets `inside` run, then answers.
  void AnswerQuestion(QMessageBox::StandardButton answer, std::function<void()> inside = {}) {
    QTimer::singleShot(0, [this, answer, inside = std::move(inside)] {
      QMessageBox* box = nullptr;
      ASSERT_TRUE(ProcessEventsUntil([&] { return (box = OpenQuestion()) != nullptr; }));
      asked_ = true;
      EXPECT_EQ(box->text(), QString::fromUtf8("Идёт обновление прошивки. Прервать его? "
                                               "Прибор придётся прошить заново."));
      EXPECT_EQ(box->windowTitle(), form.windowTitle());
      EXPECT_EQ(box->windowModality(), Qt::NonModal);
      // The window manager keeps it in front of the window, which stays usable.
      EXPECT_EQ(box->windowHandle()->transientParent(), form.windowHandle());
      EXPECT_TRUE(form.isEnabled());
      EXPECT_EQ(box->buttons().size(), 2);
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      // Russian whether or not the toolkit's own translation is installed.
      EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QString::fromUtf8("&Да"));
      EXPECT_EQ(box->button(QMessageBox::No)->text(), QString::fromUtf8("&Нет"));
      if (inside) {
        inside();
      }
      if (OpenQuestion() == box) {
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
      }
    });
  }

  SteadyClock clock_;
  SimulatedInstrument instrument_{clock_};
  SimulatedHidBackend backend_;
  std::unique_ptr<HidDevice> device_;
  UpdateEvents updates;
  ProgramState S;
  TMForm form;
  std::optional<CloseQuestion> close_question_;
  bool asked_ = false;
};

TEST_F(CloseDuringUpdateTest, NoKeepsTheUpdateRunningAndItCompletes) {
  StartUpdate();
  AnswerQuestion(QMessageBox::No, [this] {
    // Blocks keep going out while the question waits.
    const int before = Progress();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Progress() >= before + 3 * 16; }));
  });
  EXPECT_FALSE(RequestClose());
  EXPECT_TRUE(asked_);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(UpdateRunning(S));
  EXPECT_TRUE(form.Timer(TimerId::Timer2).IsEnabled());
  EXPECT_EQ(S.CurrentDevice, device_.get());
  EXPECT_EQ(updates.ended, 0);

  // The rest of the range in a few blocks: the end of the transfer is what counts here.
  S.FlashAddress = S.FlashEnd - 4 * 16;
  EXPECT_TRUE(ProcessEventsUntil([&] { return Logged(QString::fromUtf8("Прошивка успешно")); }));
  EXPECT_EQ(updates.ended, 1);
}

// The update ends behind the open question: the question goes with it, unanswered, and the
// window stays to show how the update ended.
TEST_F(CloseDuringUpdateTest, AnUpdateThatEndsTakesTheQuestionWithIt) {
  const struct {
    const char* name;
    std::function<void()> end_update;
    const char* logged;  // the line the window shows afterwards; none: a stop
  } cases[] = {
      {"completed", [this] { S.FlashAddress = S.FlashEnd - 4 * 16; }, "Прошивка успешно"},
      {"instrument lost",
       [this] {
         // Unplugged, and the removal notice the controller delivers for it.
         instrument_.Unplug();
         HIDRemoval(S, *device_);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartUpdate();
    bool withdrawn = false;
    AnswerQuestion(QMessageBox::Yes, [&] {
      c.end_update();
      withdrawn = ProcessEventsUntil([&] { return OpenQuestion() == nullptr; });
    });
    EXPECT_FALSE(RequestClose());
    EXPECT_TRUE(asked_);
    EXPECT_TRUE(withdrawn);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(UpdateRunning(S));
    if (c.logged != nullptr) {
      EXPECT_TRUE(Logged(QString::fromUtf8(c.logged)));
    }
    // The poll has the window again, and a close now goes on unasked.
    EXPECT_TRUE(form.Timer(TimerId::Timer1).IsEnabled());
    EXPECT_TRUE(close_question_->CloseRequestConfirmed([](const Text&, WithdrawQuestion&) {
      ADD_FAILURE() << "asked with no update running";
      return false;
    }));
    asked_ = false;
  }
}

TEST_F(CloseDuringUpdateTest, YesEndsTheUpdateAndClosesTheWindow) {
  StartUpdate();
  AnswerQuestion(QMessageBox::Yes);
  EXPECT_TRUE(RequestClose());
  EXPECT_TRUE(asked_);
  EXPECT_FALSE(UpdateRunning(S));
  EXPECT_EQ(updates.ended, 1);
  EXPECT_EQ(S.CurrentDevice, nullptr);  // FormClose ran
}

TEST_F(CloseDuringUpdateTest, WithoutAnUpdateTheWindowClosesWithoutAsking) {
  ASSERT_TRUE(ProcessEventsUntil([&] { return S.SerialRead; }));
  EXPECT_TRUE(RequestClose());
  EXPECT_EQ(OpenQuestion(), nullptr);
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

TEST_F(CloseDuringUpdateTest, ATerminationSignalWhileTheQuestionIsOpenStillCloses) {
  TerminationSignals close_on_signal;
  StartUpdate();
  // The question is open when the signal comes; nobody answers it.
  AnswerQuestion(QMessageBox::No, [] {
    raise(SIGTERM);
    EXPECT_TRUE(ProcessEventsUntil([&] { return OpenQuestion() == nullptr; }));
  });
  RequestClose();
  EXPECT_TRUE(asked_);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(UpdateRunning(S));
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

// Clicked twice, the window's close button must not take the window from under the question:
// with the window gone, "Нет" would leave an update running that nobody sees or can end.
TEST_F(CloseDuringUpdateTest, ACloseWhileTheQuestionIsOpenOnlyPointsAtIt) {
  TerminationSignals close_on_signal;
  StartUpdate();
  AnswerQuestion(QMessageBox::No, [this] {
    QMessageBox* box = OpenQuestion();
    EXPECT_FALSE(RequestClose());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.windowHandle()->handle(), nullptr);
    EXPECT_EQ(OpenQuestion(), box);
    EXPECT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == box; }));
  });
  EXPECT_FALSE(RequestClose());
  EXPECT_TRUE(asked_);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(UpdateRunning(S));

  raise(SIGTERM);
  EXPECT_TRUE(ProcessEventsUntil([&] { return !form.isVisible(); }));
  EXPECT_FALSE(UpdateRunning(S));
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

TEST_F(CloseDuringUpdateTest, ATerminationSignalClosesWithoutAsking) {
  TerminationSignals close_on_signal;
  StartUpdate();
  int questions = 0;
  QTimer answer_no;
  QObject::connect(&answer_no, &QTimer::timeout, [&] {
    if (QMessageBox* box = OpenQuestion()) {
      ++questions;
      QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    }
  });
  answer_no.start(10);
  raise(SIGTERM);
  EXPECT_TRUE(ProcessEventsUntil([&] { return !form.isVisible(); }));
  EXPECT_EQ(questions, 0);
  EXPECT_FALSE(UpdateRunning(S));
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

}  // namespace
}  // namespace kr29::testing
