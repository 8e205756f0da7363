#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>

#include "app/instance_guard.h"
#include "app/platform.h"
#include "linux/companion_process.h"
#include "linux/instance_lock.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(InstanceNameTest, ForwardSlashesAndAtMost255Units) {
  // 303 units in all: cut to 255, the three of the drive prefix leave room for 252 letters. The
  // limit counts UTF-16 units, not bytes, as each of these letters would take two bytes in UTF-8.
  const Text long_path = u"C:\\" + Text(300, u'я');
  const struct {
    Text path;
    Text name;
  } cases[] = {
      {u"C:\\Program Files\\KR29\\kr29.exe", u"C:/Program Files/KR29/kr29.exe"},
      {u"/opt/kr29/kr29-flasher", u"/opt/kr29/kr29-flasher"},
      {u"", u""},
      {long_path, u"C:/" + Text(252, u'я')},
      {Text(254, u'a') + u"\\\\", Text(254, u'a') + u"/"},
  };
  for (const auto& c : cases) {
    ProgramState S;
    S.InstanceName = InstanceNameFromPath(c.path);
    EXPECT_EQ(InstanceNameText(S), c.name);
    // The last element stays a terminator even when the path was cut, and an empty path still has
    // one.
    EXPECT_EQ(S.InstanceName.back(), u'\0');
  }
}

TEST(InstanceLockTest, DecodesUtf8PathsAndReplacesBadBytes) {
  // Each byte of a malformed sequence gives its own U+FFFD, so the three-byte surrogate gives
  // three. The literal with \xff is split before the b because a hex escape would take the b as
  // another digit.
  const struct {
    std::string bytes;
    Text text;
  } cases[] = {
      {"/opt/kr29", u"/opt/kr29"},
      {"/home/\xd0\xbf\xd1\x80", u"/home/пр"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"a\xff"
       "b",
       u"a\uFFFDb"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},            // overlong '/'
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"x\xe2\x82", u"x\uFFFD\uFFFD"},          // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(instance_lock::DecodeUtf8(c.bytes), c.text) << c.bytes;
  }
}

// Names come from the path's bytes: paths that differ only in bytes that are not UTF-8 (and
// so show the same) get names of their own.
TEST(InstanceLockTest, LockNamesArePerPathAndPerRawBytes) {
  // The last two paths are 203 bytes long and differ only in the final byte, so a name made by
  // plain cutting would give both the same slot.
  const std::string paths[] = {"/opt/kr29/kr29-flasher",
                               "/opt/kr29/kr29-flasher2",
                               "/opt/kr29/kr29-flashes",
                               "/opt/kr29/\xff",
                               "/opt/kr29/\xfe",
                               "/a/../b",
                               "/x/\xd1\x84.",
                               "/y/" + std::string(200, 'a'),
                               "/y/" + std::string(199, 'a') + "b"};
  std::set<std::string> files, sockets;
  for (const std::string& path : paths) {
    const std::string file = instance_lock::LockFileName(path);
    EXPECT_EQ(file, instance_lock::LockFileName(path));
    // Without a slash the name stays a single entry in the lock folder, whatever the path holds.
    EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-."), std::string::npos)
        << file;
    files.insert(file);
    const std::string socket = instance_lock::AbstractSocketName(1000, path);
    // An abstract name starts with a zero byte in sun_path, which leaves one byte less for the
    // name itself.
    EXPECT_LE(socket.size(), sizeof(sockaddr_un::sun_path) - 1) << socket;
    EXPECT_NE(socket, instance_lock::AbstractSocketName(1001, path)) << "another user's";
    sockets.insert(socket);
  }
  EXPECT_EQ(files.size(), std::size(paths));
  EXPECT_EQ(sockets.size(), std::size(paths));
  // A short path goes in byte for byte; the double slash is the separator followed by the path's
  // own first slash.
  EXPECT_EQ(instance_lock::AbstractSocketName(1000, "/opt/kr29/\xff"),
            "kr29-flasher/1000//opt/kr29/\xff");
}

// The guard's word on whose socket holds a name: bound here, it is this user's and this socket's.
TEST(InstanceLockTest, TheKernelTellsWhoseSocketHoldsAName) {
  const int fd = instance_lock::OpenGuardSocket();
  ASSERT_GE(fd, 0);
  const std::string path = "/kr29-flasher-names-test/" + std::to_string(getpid());
  ASSERT_TRUE(instance_lock::TakeSocketSlot(fd, getuid(), path, 50));
  struct stat socket_info {};
  ASSERT_EQ(fstat(fd, &socket_info), 0);

  const auto names = instance_lock::BoundAbstractNames();
  ASSERT_TRUE(names.has_value()) << "the socket diagnostics did not answer";
  const std::string name = instance_lock::AbstractSocketName(getuid(), path);
  const auto bound =
      std::find_if(names->begin(), names->end(),
                   [&](const instance_lock::BoundName& n) { return n.Name == name; });
  ASSERT_NE(bound, names->end());
  EXPECT_EQ(bound->Owner, getuid());
  EXPECT_EQ(bound->Inode, socket_info.st_ino);
  close(fd);
}

class PrivateDirectoryTest : public ::testing::Test {
 protected:
  PrivateDirectoryTest() {
    char pattern[] = "/tmp/kr29-guard-test-XXXXXX";
    base = mkdtemp(pattern);
  }
  ~PrivateDirectoryTest() override { fs::remove_all(base); }
  // mkdir's mode is reduced by the umask (0777 becomes 0755 under 022), so chmod sets the exact
  // one. The parent must exist already.
  std::string Make(const std::string& name, mode_t mode) {
    const std::string path = base + "/" + name;
    mkdir(path.c_str(), mode);
    chmod(path.c_str(), mode);
    return path;
  }
  std::string base;
};

TEST_F(PrivateDirectoryTest, TheRuntimeFoldersOnlyWhenTheyArePrivateToThisUser) {
  const uid_t me = getuid();
  const std::string good = Make("good", 0700);
  const std::string also_good = Make("also-good", 0700);
  // Mode 0755 rules this out as a runtime folder although others can't write to it; the home below
  // has the same mode and is still accepted as the parent of the cache folder.
  const std::string open = Make("open", 0755);
  symlink(good.c_str(), (base + "/link").c_str());
  const std::string home = Make("home", 0755);
  const std::string cache = home + "/.cache/kr29-flasher";
  const std::string missing = base + "/missing";

  const struct {
    std::string runtime, run_user;
    uid_t uid;
    std::optional<std::string> chosen;
  } cases[] = {
      {good, also_good, me, good},
      {"", also_good, me, also_good},
      {missing, also_good, me, also_good},
      {open, also_good, me, also_good},
      {base + "/link", also_good, me, also_good},  // a link may point anywhere
      {open, base + "/link", me, cache},
      {"", missing, me, cache},
      {good, good, me + 1, std::nullopt},  // nothing here is the other user's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(instance_lock::LockDirectory({c.runtime, c.run_user, home}, c.uid), c.chosen)
        << c.runtime << " | " << c.run_user;
  }
  // Only the home was made here, so the cache folder is LockDirectory's own work and must come out
  // private.
  struct stat info {};
  ASSERT_EQ(lstat(cache.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(PrivateDirectoryTest, TheCacheFolderOnlyBelowAHomeNobodyElseCanWriteTo) {
  const uid_t me = getuid();
  const std::string missing = base + "/missing";
  // An empty runtime folder and a missing second one leave the home as the only candidate.
  const auto chosen = [&](const std::string& home) {
    return instance_lock::LockDirectory({"", missing, home}, me);
  };
  const std::string shared_home = Make("shared-home", 0777);
  EXPECT_EQ(chosen(shared_home), std::nullopt);
  // The refusal comes before anything is created in the shared home.
  EXPECT_FALSE(fs::exists(shared_home + "/.cache"));
  EXPECT_EQ(chosen(""), std::nullopt);
  EXPECT_EQ(chosen(missing), std::nullopt);

  const std::string home = Make("home", 0700);
  // From here one obstacle is removed at a time: first .cache is writable by others, then only the
  // last folder's mode is wrong, then nothing is.
  Make("home/.cache", 0777);
  EXPECT_EQ(chosen(home), std::nullopt);
  chmod((home + "/.cache").c_str(), 0755);
  // Prepared with a mode that lets others in: refused rather than trusted.
  Make("home/.cache/kr29-flasher", 0755);
  EXPECT_EQ(chosen(home), std::nullopt);
  chmod((home + "/.cache/kr29-flasher").c_str(), 0700);
  EXPECT_EQ(chosen(home), home + "/.cache/kr29-flasher");
}

TEST_F(PrivateDirectoryTest, LockFileIsNotOpenedThroughASymbolicLink) {
  const std::string target = base + "/target";
  // The link dangles, so an open that followed it and created the file would leave a target
  // behind.
  symlink(target.c_str(), (base + "/lock").c_str());
  EXPECT_EQ(instance_lock::OpenLockFile(base + "/lock"), -1);
  EXPECT_FALSE(fs::exists(target));
}

// Both kinds of slot: a lock file in a private folder, and an abstract socket name where
// there is none.
TEST_F(PrivateDirectoryTest, ASecondSlotFailsAfterAtMostTheWaitAndSucceedsOnceFree) {
  const std::string program_path = "/kr29-flasher-test" + base;
  const struct {
    const char* kind;
    std::function<int()> open;
    std::function<bool(int fd)> take;
  } slots[] = {
      {"lock file", [&] { return instance_lock::OpenLockFile(base + "/x.lock"); },
       [](int fd) { return instance_lock::LockWithin(fd, 50); }},
      {"abstract socket", [] { return instance_lock::OpenGuardSocket(); },
       [&](int fd) { return instance_lock::TakeSocketSlot(fd, getuid(), program_path, 50); }},
  };
  for (const auto& slot : slots) {
    SCOPED_TRACE(slot.kind);
    const int first = slot.open();
    const int second = slot.open();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(fcntl(first, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_TRUE(slot.take(first));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(slot.take(second));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));

    close(first);
    EXPECT_TRUE(slot.take(second));
    close(second);
  }
}

TEST(InstanceGuardTest, OneSlotPerExecutableHeldUntilReleased) {
  ProgramState first;
  // The slot belongs to the test executable's own path, so no other run of it may hold the slot
  // now.
  ASSERT_FALSE(IsAlreadyRunning(first));
  ASSERT_TRUE(first.InstanceSemaphore.has_value());
  EXPECT_EQ(InstanceNameText(first),
            instance_lock::DecodeUtf8(fs::read_symlink("/proc/self/exe").string()));
  first.InstanceReleaseCount = 1;

  ProgramState second;
  EXPECT_TRUE(IsAlreadyRunning(second));
  EXPECT_EQ(InstanceNameText(second), InstanceNameText(first));
  ReleaseInstance(second);  // refused: gives nothing back
  EXPECT_FALSE(second.InstanceSemaphore.has_value());

  // Still refused, which shows that releasing the refused second state did not free the first
  // one's slot.
  ProgramState third;
  EXPECT_TRUE(IsAlreadyRunning(third));
  ReleaseInstance(third);

  ReleaseInstance(first);
  EXPECT_FALSE(first.InstanceSemaphore.has_value());
  ProgramState next;
  EXPECT_FALSE(IsAlreadyRunning(next));
  next.InstanceReleaseCount = 1;
  ReleaseInstance(next);
}

TEST(CompanionTest, MatchesTheImageNameInCommOrArgv0Only) {
  const struct {
    std::string_view comm;
    std::string_view argv0;
    bool companion;
  } cases[] = {
      {"Qalmo.exe", "/tmp/x/Qalmo.exe", true},
      {"Qalmo.exe", "", true},  // a zombie has no command line
      {"wine64-preload", "C:\\Program Files\\Qalmo\\Qalmo.exe", true},
      {"wine-preloader", "/home/u/.wine/drive_c/Qalmo.exe", true},
      {"Qalmo.exe", "Qalmo.exe", true},
      {"sh", "/bin/sh", false},
      {"sleep", "sleep", false},
      {"qalmo.exe", "qalmo.exe", false},
      {"Qalmo.exe.bak", "/tmp/Qalmo.exe.bak", false},
      {"Qalmo", "C:\\Qalmo.exe\\other", false},
      {"xQalmo.exe", "xQalmo.exe", false},
  };
  // Either field is enough, but the last part of argv0 after a slash or backslash must match
  // exactly, including case.
  for (const auto& c : cases) {
    EXPECT_EQ(companion::IsCompanion(c.comm, c.argv0), c.companion) << c.comm << " " << c.argv0;
  }
}

TEST(CompanionTest, ReadsTheProcFields) {
  EXPECT_EQ(companion::CommFromStat("4321 (Qalmo.exe) S 1 4321"), "Qalmo.exe");
  // The name may hold parentheses itself, so it runs from the first opening one to the last
  // closing one.
  EXPECT_EQ(companion::CommFromStat("7 (a) b (c) R 1"), "a) b (c");
  EXPECT_EQ(companion::CommFromStat(""), std::nullopt);
  EXPECT_EQ(companion::CommFromStat("7 a) R"), std::nullopt);

  // The Uid line starts with the real id and then the effective one; 1000 beside 1001 shows which
  // is read.
  EXPECT_EQ(companion::RealUidFromStatus("Name:\tx\nUmask:\t0022\nUid:\t1000\t1001\t1000\t1000\n"),
            1000u);
  EXPECT_EQ(companion::RealUidFromStatus("Uid:\t0\t0\t0\t0\n"), 0u);
  // No id must differ from 0, which is root's.
  EXPECT_EQ(companion::RealUidFromStatus("Name:\tx\n"), std::nullopt);
  EXPECT_EQ(companion::RealUidFromStatus("Uid:\tnone\n"), std::nullopt);

  // The s suffix keeps the embedded zeros; a plain literal would end at the first and never offer
  // the later Qalmo.exe.
  EXPECT_EQ(companion::FirstArgument("/bin/sh\0-c\0sleep 30\0Qalmo.exe\0"s), "/bin/sh");
  EXPECT_EQ(companion::FirstArgument(""), "");
}

}  // namespace
}  // namespace kr29::testing
