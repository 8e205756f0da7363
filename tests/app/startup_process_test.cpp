// The real demo program as separate processes: the single-instance guard between copies and
// the companion's end at start. A copy is ended with SIGTERM, which closes its window or its
// refusal box just as a user would.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "linux/instance_lock.h"
#include "tests/app/process_helpers.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStart = 20s;      // bounds a failing wait only
constexpr auto kSettle = 1500ms;  // how long a refused copy is watched for doing anything

bool ExitedWithZero(std::optional<int> status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}
bool KilledBySigkill(std::optional<int> status) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

// A process of another user that holds an abstract socket name, as one who binds this user's
// name first to keep the program from starting would. Needs root.
class Squatter {
 public:
  Squatter(uid_t uid, const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int ready[2];
    if (pipe(ready) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // The socket is made after the change of user, so that it is that user's.
      if (setgid(uid) == 0 && setuid(uid) == 0) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            listen(fd, 1) == 0 && write(ready[1], "b", 1) == 1) {
          pause();
        }
      }
      _exit(1);
    }
    close(ready[1]);
    char byte = 0;
    bound_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~Squatter() { LetGo(); }
  Squatter(const Squatter&) = delete;
  Squatter& operator=(const Squatter&) = delete;

  bool Bound() const { return bound_; }
  void LetGo() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  bool bound_ = false;
};

class StartupProcessTest : public ::testing::Test {
 protected:
  std::string Program(const TempDir& dir) {
    return CopyExecutable(KR29_DEMO_PROGRAM, dir.Path(), "kr29-flasher-demo");
  }
  std::unique_ptr<Child> Run(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment) {
    return std::make_unique<Child>(argv.front(), argv, user_.Uid(), environment);
  }
  // A stand-in for the companion: a sleeping process whose image name is Qalmo.exe.
  std::unique_ptr<Child> Companion() { return Run({companion_, "300"}, user_.Environment()); }
  std::unique_ptr<Child> Start(const std::string& program) {
    return Run({program}, user_.Environment());
  }
  // Starts a copy that must run: it ends the waiting companion.
  std::unique_ptr<Child> StartRunning(const std::string& program) {
    auto companion = Companion();
    auto copy = Start(program);
    EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart)));
    EXPECT_TRUE(copy->Running());
    EXPECT_EQ(HoldsInstanceLock(copy->Pid()), true);
    return copy;
  }
  // Starts a copy that must be refused: it takes no slot, shows its box instead of the
  // window (so it leaves the companion alone) and waits for the box to be closed.
  std::unique_ptr<Child> StartRefused(const std::string& program, Child& companion) {
    auto copy = Start(program);
    EXPECT_TRUE(WaitForInstanceLockFile(copy->Pid(), kStart));
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(copy->Running());
    EXPECT_EQ(HoldsInstanceLock(copy->Pid()), false);
    EXPECT_TRUE(companion.Running());
    return copy;
  }
  void Close(Child& copy) {
    copy.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWithZero(copy.WaitForExit(kStart)));
  }

  TempDir companion_dir_;
  std::string companion_ = CopyExecutable("/bin/sleep", companion_dir_.Path(), "Qalmo.exe");
  OwnUser user_;
};

TEST_F(StartupProcessTest, OneCopyPerPathUntilItEndsOrIsKilled) {
  TempDir dir;
  const std::string program = Program(dir);
  auto first = StartRunning(program);

  auto companion = Companion();
  auto second = StartRefused(program, *companion);
  auto third = StartRefused(program, *companion);
  EXPECT_TRUE(first->Running());
  Close(*second);
  Close(*third);
  EXPECT_TRUE(companion->Running());
  EXPECT_TRUE(first->Running());

  // After a normal end the next start runs; after SIGKILL as well.
  Close(*first);
  auto after_close = StartRunning(program);
  EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart)));
  after_close->Signal(SIGKILL);
  ASSERT_TRUE(KilledBySigkill(after_close->WaitForExit(kStart)));
  auto after_kill = StartRunning(program);
  Close(*after_kill);
}

TEST_F(StartupProcessTest, ACopyInAnotherFolderRunsBeside) {
  TempDir one;
  TempDir other;
  auto first = StartRunning(Program(one));
  auto second = StartRunning(Program(other));
  EXPECT_TRUE(first->Running());
  Close(*first);
  Close(*second);
}

TEST_F(StartupProcessTest, EndsOnlyTheCompanionProcessesOfThisUser) {
  // Wine shows the Windows image name as argv[0] of a process with another comm.
  auto wine_style = std::make_unique<Child>(
      "/bin/sleep", std::vector<std::string>{"C:\\Program Files\\Qalmo\\Qalmo.exe", "300"},
      user_.Uid());
  // "Qalmo.exe" only as a later argument does not make a companion.
  auto mention = std::make_unique<Child>(
      "/bin/sh", std::vector<std::string>{"/bin/sh", "-c", "sleep 300", "Qalmo.exe"}, user_.Uid());
  std::unique_ptr<Child> other_user;
  if (getuid() == 0) {
    other_user =
        std::make_unique<Child>(companion_, std::vector<std::string>{companion_, "300"}, 65534);
  }

  TempDir dir;
  auto copy = StartRunning(Program(dir));
  EXPECT_TRUE(KilledBySigkill(wine_style->WaitForExit(kStart)));
  EXPECT_TRUE(mention->Running());
  if (other_user) {
    EXPECT_TRUE(other_user->Running());
  }
  Close(*copy);
  EXPECT_TRUE(mention->Running());
  if (!other_user) {
    GTEST_SKIP() << "not root: the other user's companion was not tried";
  }
}

// Another user may make /tmp/kr29-flasher-<uid> first; the lock never goes there.
TEST_F(StartupProcessTest, AFolderAnotherUserMadeInTmpDoesNotBlockTheStart) {
  if (!user_.Uid()) {
    GTEST_SKIP() << "not root: no other user can make the folder";
  }
  const std::string hostile = "/tmp/kr29-flasher-" + std::to_string(*user_.Uid());
  ASSERT_EQ(mkdir(hostile.c_str(), 0700), 0);  // root's, not the test user's
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() { rmdir(path.c_str()); }
  } remove_at_end{hostile};

  TempDir dir;
  const std::string program = Program(dir);
  auto guarded = StartRunning(program);
  Close(*guarded);
  // With neither a runtime folder nor a home there is no private place for a lock file: the
  // copy runs all the same (it ends the companion, which a refused copy never does).
  auto companion = Companion();
  auto unguarded = Run({program}, {"XDG_RUNTIME_DIR"});
  EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart)));
  EXPECT_TRUE(unguarded->Running());
  Close(*unguarded);
}

// Where no folder is private to the user (a runtime folder others may write to, no home) the
// guard holds all the same, by a name that needs no folder. Either way, two paths that differ
// only in bytes that are not UTF-8 (and so look the same) are two programs.
TEST_F(StartupProcessTest, OneCopyPerPathWithOrWithoutAPrivateFolder) {
  if (!user_.Uid()) {
    GTEST_SKIP() << "not root: the test's own user keeps its private folders";
  }
  TempDir shared;  // mode 0755
  ASSERT_EQ(chown(shared.Path().c_str(), *user_.Uid(), *user_.Uid()), 0);
  const struct {
    const char* place;
    std::vector<std::string> environment;
    bool by_socket_name;
  } cases[] = {
      {"private runtime folder", user_.Environment(), false},
      {"shared runtime folder and no home", {"XDG_RUNTIME_DIR=" + shared.Path()}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    TempDir dir;
    const std::string program = CopyExecutable(KR29_DEMO_PROGRAM, dir.Path(), "kr29-demo-\xff");
    const std::string look_alike = CopyExecutable(KR29_DEMO_PROGRAM, dir.Path(), "kr29-demo-\xfe");

    auto companion = Companion();
    auto first = Run({program}, c.environment);
    EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart)));
    EXPECT_EQ(HoldsInstanceSocketName(first->Pid()), c.by_socket_name);
    EXPECT_EQ(HoldsInstanceLock(first->Pid()).value_or(false), !c.by_socket_name);

    companion = Companion();
    auto second = Run({program}, c.environment);
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(second->Running()) << "no refusal box";
    EXPECT_TRUE(companion->Running()) << "a second copy from the same path ran";

    auto beside = Run({look_alike}, c.environment);
    EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart))) << "the look-alike was refused";
    Close(*beside);
    Close(*second);
    Close(*first);
  }
}

// Where no folder is private the guard is a name that any user may bind. Another user who
// binds it first neither keeps the program from starting nor lets a second copy from the path
// run, before or after letting it go.
TEST_F(StartupProcessTest, AnotherUserOnTheGuardsNameNeitherStopsTheStartNorLetsTwoCopiesRun) {
  if (!user_.Uid()) {
    GTEST_SKIP() << "not root: no other user can bind the name";
  }
  TempDir shared;  // mode 0755
  ASSERT_EQ(chown(shared.Path().c_str(), *user_.Uid(), *user_.Uid()), 0);
  const std::vector<std::string> no_private_folder = {"XDG_RUNTIME_DIR=" + shared.Path()};
  TempDir dir;
  const std::string program = Program(dir);
  const uid_t other_user = 100000 + static_cast<uid_t>(getpid() % 100000);
  Squatter squatter(other_user, instance_lock::AbstractSocketName(*user_.Uid(), program));
  ASSERT_TRUE(squatter.Bound());

  auto companion = Companion();
  auto first = Run({program}, no_private_folder);
  EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart))) << "the other user stopped it";
  EXPECT_TRUE(HoldsInstanceSocketName(first->Pid()));

  for (const bool squatter_gone : {false, true}) {
    SCOPED_TRACE(squatter_gone ? "after the other user let the name go" : "while it holds it");
    if (squatter_gone) {
      squatter.LetGo();
    }
    companion = Companion();
    auto second = Run({program}, no_private_folder);
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(second->Running()) << "no refusal box";
    EXPECT_TRUE(companion->Running()) << "a second copy from the same path ran";
    Close(*second);
  }
  Close(*first);

  companion = Companion();
  auto next = Run({program}, no_private_folder);
  EXPECT_TRUE(KilledBySigkill(companion->WaitForExit(kStart)))
      << "the refused copies' names stayed";
  Close(*next);
}

}  // namespace
}  // namespace kr29::testing
