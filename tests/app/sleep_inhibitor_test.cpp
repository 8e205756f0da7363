// The sleep inhibitor against a logind of the test's own, on a private bus: what it asks for,
// and when the descriptor it was handed is given back.
#include "linux/sleep_inhibitor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/app/process_helpers.h"
#include "tests/linux/qt_wait.h"
#include "tests/support/sim_program/sim_program.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// A dbus-daemon of the test's own, listening in a temporary folder.
class PrivateBus {
 public:
  PrivateBus() {
    const std::string config = dir_.Path() + "/bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type>"
                          << "<listen>unix:dir=" << dir_.Path() << "</listen>"
                          << "<auth>EXTERNAL</auth><policy context=\"default\">"
                          << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                          << "<allow own=\"*\"/>"
                          << "</policy></busconfig>\n";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      return;
    }
    const std::string config_arg = "--config-file=" + config;
    pid_ = fork();
    if (pid_ == 0) {
      // The bus goes with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(kDaemon, kDaemon, config_arg.c_str(), "--nofork", "--print-address", nullptr);
      _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
      address_ += c;
    }
    close(out[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Address() const { return address_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// org.freedesktop.login1's Manager as far as Inhibit goes. Each lock it hands out is the write
// end of a pipe whose read end it keeps: once every copy of the write end is closed, the read
// end reports a hang-up, and the lock is known to be released.
class FakeLogind : public QDBusVirtualObject {
 public:
  explicit FakeLogind(const std::string& address)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                           QStringLiteral("fake-logind"))) {
    registered_ = bus_.registerService(QStringLiteral("org.freedesktop.login1")) &&
                  bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
  }
  ~FakeLogind() override {
    QDBusConnection::disconnectFromBus(bus_.name());
    for (int end : kept_ends_) {
      close(end);
    }
  }
  bool Registered() const { return registered_; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
        message.member() != QStringLiteral("Inhibit")) {
      return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      return false;
    }
    QStringList arguments;
    for (const QVariant& argument : message.arguments()) {
      arguments << argument.toString();
    }
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(arguments);
      kept_ends_.push_back(ends[0]);
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    close(ends[1]);
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<QStringList> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Whether the lock handed out by the call with this index has been given back.
  bool Released(std::size_t call) const {
    std::lock_guard lock(mutex_);
    pollfd watch{kept_ends_.at(call), POLLIN, 0};
    return poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0;
  }

 private:
  QDBusConnection bus_;
  bool registered_ = false;
  mutable std::mutex mutex_;
  std::vector<QStringList> calls_;
  std::vector<int> kept_ends_;
};

// Lets the bus's messages arrive for a while: long enough for any answer to a call made
// before, used only where nothing must happen.
void LetTheBusSettle() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

class SleepInhibitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kDaemon, X_OK) != 0) {
      GTEST_SKIP() << "no dbus-daemon (scripts/install-deps installs it)";
    }
    ASSERT_FALSE(bus_.Address().empty());
  }

  // A program whose updates are told to `inhibitor`, with its Update button enabled.
  std::unique_ptr<SimProgram> Program(SleepInhibitor& inhibitor) {
    auto p = std::make_unique<SimProgram>();
    p->S.UpdateEvents = &inhibitor;
    EXPECT_TRUE(p->RunUntil([&] { return p->View.UpdateEnabled; }));
    return p;
  }
  // Presses Update (the erase goes out) and waits for the lock to be kept.
  void StartUpdate(SimProgram& p, SleepInhibitor& inhibitor, std::size_t calls_before = 0) {
    p.View.ClickUpdate();
    ASSERT_TRUE(UpdateRunning(p.S));
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return logind_->Calls().size() == calls_before + 1 && inhibitor.HoldsLock(); }));
    EXPECT_FALSE(logind_->Released(calls_before));
  }

  PrivateBus bus_;
  std::unique_ptr<FakeLogind> logind_ = std::make_unique<FakeLogind>(bus_.Address());
};

TEST_F(SleepInhibitorTest, HeldFromTheEraseToTheCompletionAndOnlyThen) {
  ASSERT_TRUE(logind_->Registered());
  SleepInhibitor inhibitor(bus_.Address());
  auto p = Program(inhibitor);
  LetTheBusSettle();
  EXPECT_TRUE(logind_->Calls().empty());  // polling alone takes no lock

  StartUpdate(*p, inhibitor);
  const QStringList call = logind_->Calls().at(0);
  ASSERT_EQ(call.size(), 4);
  EXPECT_EQ(call[0], QStringLiteral("sleep"));
  EXPECT_EQ(call[1], QStringLiteral("kr29-flasher"));
  EXPECT_FALSE(call[2].isEmpty());
  EXPECT_EQ(call[3], QStringLiteral("block"));

  ASSERT_TRUE(p->RunUntil([&] { return !p->UpdateArmed(); }));
  EXPECT_TRUE(p->Instrument.UpdateCompleted());
  EXPECT_FALSE(inhibitor.HoldsLock());
  EXPECT_TRUE(ProcessEventsUntil([&] { return logind_->Released(0); }));

  // The next update takes a lock of its own.
  ASSERT_TRUE(p->RunUntil([&] { return p->View.UpdateEnabled; }));
  StartUpdate(*p, inhibitor, 1);
  FormClose(p->S);
  EXPECT_TRUE(ProcessEventsUntil([&] { return logind_->Released(1); }));
}

TEST_F(SleepInhibitorTest, ReleasedAtEveryOtherEnd) {
  ASSERT_TRUE(logind_->Registered());
  const struct {
    const char* end;
    std::function<void(SimProgram&)> during_update;
  } cases[] = {
      {"stopped by a wrong checksum", [](SimProgram& p) { p.Instrument.WrongChecksumAtBlock(5); }},
      {"instrument lost", [](SimProgram& p) { p.Instrument.UnplugAtBlock(5); }},
      {"window closed", [](SimProgram& p) { FormClose(p.S); }},
  };
  std::size_t call = 0;
  for (const auto& c : cases) {
    SleepInhibitor inhibitor(bus_.Address());
    auto p = Program(inhibitor);
    StartUpdate(*p, inhibitor, call);
    c.during_update(*p);
    p->RunUntil([&] { return !UpdateRunning(p->S); });
    EXPECT_FALSE(p->Instrument.UpdateCompleted()) << c.end;
    EXPECT_FALSE(inhibitor.HoldsLock()) << c.end;
    EXPECT_TRUE(ProcessEventsUntil([&] { return logind_->Released(call); })) << c.end;
    ++call;
  }
}

TEST_F(SleepInhibitorTest, ALockGrantedAfterTheUpdateEndedIsGivenBackAtOnce) {
  ASSERT_TRUE(logind_->Registered());
  SleepInhibitor inhibitor(bus_.Address());
  auto p = Program(inhibitor);
  p->View.ClickUpdate();
  FormClose(p->S);  // before the answer can have come
  ASSERT_TRUE(ProcessEventsUntil([&] { return logind_->Calls().size() == 1; }));
  EXPECT_TRUE(ProcessEventsUntil([&] { return logind_->Released(0); }));
  EXPECT_FALSE(inhibitor.HoldsLock());
}

TEST_F(SleepInhibitorTest, WithoutLogindTheUpdateRunsAndNothingIsSaid) {
  logind_.reset();
  static int messages = 0;
  messages = 0;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString&) { ++messages; });
  // A bus without the service, and no bus at all.
  for (const std::string& address : {bus_.Address(), std::string("unix:path=/nonexistent/bus")}) {
    SleepInhibitor inhibitor(address);
    auto p = Program(inhibitor);
    p->View.ClickUpdate();
    LetTheBusSettle();
    EXPECT_FALSE(inhibitor.HoldsLock()) << address;
    ASSERT_TRUE(p->RunUntil([&] { return !p->UpdateArmed(); }));
    EXPECT_TRUE(p->Instrument.UpdateCompleted()) << address;
    EXPECT_TRUE(p->View.MessageBoxes.empty());
  }
  qInstallMessageHandler(previous);
  EXPECT_EQ(messages, 0);
}

}  // namespace
}  // namespace kr29::testing
