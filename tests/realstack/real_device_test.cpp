// The program's handlers on the system's real HID stack (hidapi over hidraw), against an
// instrument that is present: kr29_uhid_instrument inside a throw-away VM. Not a CTest test;
// scripts/realstack-test runs it there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "app/steady_clock.h"
#include "device/hid_device.h"
#include "discovery/discovery_handlers.h"
#include "linux/hidapi_backend.h"
#include "status/status_poll.h"
#include "tests/support/fake_view.h"
#include "tests/support/sim_program/sim_program.h"

namespace kr29::testing {
namespace {

std::optional<HidDeviceInfo> FindInstrument(HidBackend& backend) {
  for (const HidDeviceInfo& info : backend.ListDevices()) {
    if (info.VendorID == kInstrumentVendorID && info.ProductID == kInstrumentProductID) {
      return info;
    }
  }
  return std::nullopt;
}

bool HasLineStartingWith(const std::vector<Text>& log, const Text& start) {
  return std::any_of(log.begin(), log.end(),
                     [&](const Text& line) { return line.rfind(start, 0) == 0; });
}

// A program holding the instrument as its current device: virtual timers, real pauses.
struct RealProgram {
  explicit RealProgram(const HidDeviceInfo& info) : device(backend, info) {
    HoldOnFakeView(S, View, Pauses, device);
  }

  bool UpdateArmed() const {
    return View.Timers.IsEnabled(TimerId::Timer2) || View.Timers.IsEnabled(TimerId::Timer3);
  }

  HidapiBackend backend;
  HidDevice device;
  VirtualClock Clock;
  FakeView View{Clock};
  SteadyClock Pauses;
  ProgramState S;
};

TEST(RealDevice, CompleteUpdateThroughHidraw) {
  HidapiBackend lister;
  const auto info = FindInstrument(lister);
  ASSERT_TRUE(info) << "no HID device ff4d:f524 present";
  RealProgram program(*info);
  // The length comes from the node's report descriptor in sysfs.
  EXPECT_EQ(program.device.Caps().FeatureReportByteLength, kReportSize);

  ASSERT_TRUE(program.View.Timers.RunUntil([&] { return program.View.UpdateEnabled; }, 5'000'000))
      << "the poll never enabled the Update button";
  EXPECT_FALSE(program.View.Serial.empty());

  const auto started = std::chrono::steady_clock::now();
  program.View.ClickUpdate();
  program.View.Timers.RunUntil([&] { return !program.UpdateArmed(); }, 120'000'000);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("update took %.1f s\n", seconds);

  const auto& log = program.View.Log;
  EXPECT_TRUE(HasLineStartingWith(log, u"Очистка успешно"));
  EXPECT_TRUE(HasLineStartingWith(log, u"Прошивка успешно"));
  for (const Text& fault : {Text(u"Сбой"), Text(u"Ошибка"), Text(u"Повтор"), Text(u"команда")}) {
    EXPECT_FALSE(HasLineStartingWith(log, fault)) << Utf8(fault);
  }
  EXPECT_TRUE(program.View.MessageBoxes.empty());
  EXPECT_FALSE(program.UpdateArmed());
}

// Another program holding the node's lock (a second copy of the tool, say) keeps a press from
// sending anything; once the lock is gone, the instrument may be written again.
TEST(RealDevice, APressOnANodeAnotherProgramHoldsSendsNothing) {
  HidapiBackend lister;
  const auto info = FindInstrument(lister);
  ASSERT_TRUE(info) << "no HID device ff4d:f524 present";
  RealProgram program(*info);
  ASSERT_TRUE(program.View.Timers.RunUntil([&] { return program.View.UpdateEnabled; }, 5'000'000));

  const int other = open(info->Path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  program.View.ClickUpdate();
  close(other);
  EXPECT_EQ(program.View.Log.back(), u"Прибор занят другой программой");
  EXPECT_FALSE(HasLineStartingWith(program.View.Log, u"Очистка"));
  EXPECT_FALSE(program.UpdateArmed());
  EXPECT_TRUE(program.View.UpdateEnabled);

  WriteLockError error = WriteLockError::None;
  EXPECT_NE(program.backend.LockForWriting(info->Path, error), nullptr);
}

// Another copy of the program polling the instrument all through an update, as a process of its
// own: it keeps off the node while the writer holds it, so that none of its reports falls between
// the writer's send and its read, and the update completes.
TEST(RealDevice, AnUpdateCompletesWhileAnotherProgramPolls) {
  HidapiBackend lister;
  const auto info = FindInstrument(lister);
  ASSERT_TRUE(info) << "no HID device ff4d:f524 present";
  RealProgram writer(*info);
  ASSERT_TRUE(writer.View.Timers.RunUntil([&] { return writer.View.UpdateEnabled; }, 5'000'000));

  int update_running[2];
  ASSERT_EQ(pipe(update_running), 0);
  const pid_t poller = fork();
  ASSERT_GE(poller, 0);
  if (poller == 0) {
    close(update_running[1]);
    char byte = 0;
    // Starts once the writer holds the node: a poll of its own at the moment of the press would
    // have the press refused, rightly, as the instrument being busy.
    if (read(update_running[0], &byte, 1) != 1) {
      _exit(2);
    }
    fcntl(update_running[0], F_SETFL, O_NONBLOCK);
    RealProgram other(*info);
    int kept_off = 0;
    // Polls ten times faster than the window would, until the writer's update has ended.
    while (read(update_running[0], &byte, 1) < 0 && errno == EAGAIN) {
      Timer1Timer(other.S);
      kept_off += other.View.Status == u"Прибор занят другой программой" ? 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    _exit(kept_off > 0 ? 0 : 1);
  }
  close(update_running[0]);

  const auto started = std::chrono::steady_clock::now();
  writer.View.ClickUpdate();
  ASSERT_EQ(write(update_running[1], "u", 1), 1);
  writer.View.Timers.RunUntil([&] { return !writer.UpdateArmed(); }, 120'000'000);
  std::printf("the update with another program polling: %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  close(update_running[1]);
  int status = 0;
  ASSERT_EQ(waitpid(poller, &status, 0), poller);

  EXPECT_TRUE(HasLineStartingWith(writer.View.Log, u"Прошивка успешно"));
  for (const Text& fault : {Text(u"Сбой"), Text(u"Ошибка"), Text(u"Повтор"), Text(u"команда")}) {
    EXPECT_FALSE(HasLineStartingWith(writer.View.Log, fault)) << Utf8(fault);
  }
  EXPECT_TRUE(writer.View.MessageBoxes.empty());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other program was never kept off the instrument";
}

// A user without rights on the node is told how to get them, once the instrument is found.
TEST(RealDevice, UserWithoutRightsIsToldToInstallTheRule) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to become a user without rights on the node";
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      _exit(2);
    }
    HidapiBackend backend;
    const auto info = FindInstrument(backend);
    if (!info) {
      _exit(3);
    }
    HidDevice device(backend, *info);
    VirtualClock clock;
    FakeView view(clock);
    ProgramState S;
    S.MForm = &view;
    HIDEnumerate(S, device, 0);
    const bool told =
        std::count(view.Log.begin(), view.Log.end(),
                   u"Нет доступа к устройству: установите правило udev 70-kr29.rules") == 1;
    _exit(told && S.CurrentDevice == &device ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 2: could not drop rights, 3: instrument not listed, 4: no single access line.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kr29::testing
