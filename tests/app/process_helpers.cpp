/*
 * Runs programs as child processes for the tests and reads /proc to see what they hold. Child puts
 * together the environment, starts the process in a group of its own and keeps its wait status,
 * which the waiting methods and the destructor share. RunToEnd builds on it: a shell sends both
 * output streams to files in a TempDir, which are read back once the child is gone. The lock and
 * socket queries only look at a process by its pid, so they work on one still running.
 */
#include "tests/app/process_helpers.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kr29::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/kr29-process-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  // Readable by every user, so that a process of another user can run a copy from it.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, which must not happen in
  // a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string CopyExecutable(const std::string& from, const std::string& dir,
                           const std::string& name) {
  const std::string to = dir + "/" + name;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec);
  return to;
}

OwnUser::OwnUser() {
  if (getuid() != 0) {
    return;
  }
  // Ids run from 200000 to 299999: process 123456 gets user 223456.
  uid_ = 200000 + static_cast<uid_t>(getpid() % 100000);
  if (chown(runtime_dir_.Path().c_str(), *uid_, *uid_) != 0 ||
      chmod(runtime_dir_.Path().c_str(), 0700) != 0) {
    throw std::runtime_error("cannot hand " + runtime_dir_.Path() + " to the test's user");
  }
  environment_.push_back("XDG_RUNTIME_DIR=" + runtime_dir_.Path());
}

namespace {

// Old entries of the name go first, so a variable is replaced and not listed twice. "DISPLAY=:127"
// removes and then adds; "DISPLAY", with no equals sign, only removes.
void ChangeEnvironment(std::vector<std::string>& env, const std::string& change) {
  const std::string name = change.substr(0, change.find('='));
  std::erase_if(env, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
  if (change.find('=') != std::string::npos) {
    env.push_back(change);
  }
}

}  // namespace

Child::Child(const std::string& path, const std::vector<std::string>& argv,
             std::optional<uid_t> as_user, const std::vector<std::string>& environment) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    env_text.emplace_back(*e);
  }
  ChangeEnvironment(env_text, "QT_QPA_PLATFORM=offscreen");
  // No test's update goes into the user's own journal; the test's other user writes here too.
  static const TempDir state_home;
  // As in /tmp, every user may create files here, but the sticky bit keeps users from removing
  // each other's.
  fs::permissions(state_home.Path(), fs::perms::all | fs::perms::sticky_bit);
  ChangeEnvironment(env_text, "XDG_STATE_HOME=" + state_home.Path());
  // Nor does it meet the guard of a copy the user runs from this build: the lock goes to a
  // runtime folder of the test process's own.
  static const TempDir runtime_dir;
  // Closed to other users, so a child run as one needs a runtime folder from its caller's
  // environment.
  fs::permissions(runtime_dir.Path(), fs::perms::owner_all);
  ChangeEnvironment(env_text, "XDG_RUNTIME_DIR=" + runtime_dir.Path());
  // Applied last, so that the caller's changes win over the defaults above.
  for (const std::string& change : environment) {
    ChangeEnvironment(env_text, change);
  }
  // These pointers lead into env_text, which must not change from here until the program is
  // started.
  std::vector<char*> env;
  for (auto& e : env_text) {
    env.push_back(e.data());
  }
  env.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& a : args) {
    arg_pointers.push_back(a.data());
  }
  arg_pointers.push_back(nullptr);
  // The user has to change between fork and exec, a step posix_spawn does not offer for a chosen
  // user id.
  if (as_user) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // The group comes first: once the user id is given up, the process may no longer change its
      // group.
      if (setgid(*as_user) == 0 && setuid(*as_user) == 0) {
        execve(path.c_str(), arg_pointers.data(), env.data());
      }
      // A failed change of user or exec shows up as exit code 127, not as an exception in the
      // parent. _exit skips the exit handlers and stream buffers copied from the test.
      _exit(127);
    }
  } else {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group id, which the destructor relies on when
    // it signals -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, path.c_str(), nullptr, &attributes, arg_pointers.data(), env.data()) !=
        0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
  }
  if (pid_ < 0) {
    throw std::runtime_error("cannot start " + path);
  }
}

Child::~Child() {
  // The whole group: a shell's own children must not outlive the test either.
  kill(-pid_, SIGKILL);
  WaitForExit(std::chrono::seconds(10));
}

bool Child::Running() {
  // A zero timeout asks once without sleeping. If the child has ended, this also reaps it and
  // keeps the status.
  return !WaitForExit(std::chrono::milliseconds(0));
}

std::optional<int> Child::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A process can be reaped only once, so later calls answer from the kept status.
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void Child::Signal(int signal) {
  kill(pid_, signal);
}

Finished RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  std::chrono::milliseconds timeout) {
  TempDir dir;
  std::vector<std::string> changes = environment;
  changes.push_back("KR29_TEST_OUT=" + dir.Path() + "/out");
  changes.push_back("KR29_TEST_ERR=" + dir.Path() + "/err");
  // The "sh" becomes $0 and the command becomes "$@", so its arguments need no quoting. Because of
  // exec the program takes over the shell's process, and the status is its own.
  std::vector<std::string> shell = {"/bin/sh", "-c",
                                    "exec \"$@\" >\"$KR29_TEST_OUT\" 2>\"$KR29_TEST_ERR\"", "sh"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  Finished finished;
  {
    // The inner scope ends the child before the files are read. After a timeout the destructor
    // kills it, and the status stays empty.
    Child child("/bin/sh", shell, std::nullopt, changes);
    finished.status = child.WaitForExit(timeout);
  }
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  finished.out = read(dir.Path() + "/out");
  finished.err = read(dir.Path() + "/err");
  return finished;
}

std::optional<bool> HoldsInstanceLock(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  // With an error code a process that is gone gives an empty listing, and so nullopt at the end.
  for (const auto& entry : fs::directory_iterator(proc / "fd", error)) {
    std::error_code link_error;
    const std::string name = fs::read_symlink(entry.path(), link_error).filename().string();
    if (name.starts_with("kr29-flasher-") && name.ends_with(".lock")) {
      // fdinfo lists the locks held through this descriptor.
      std::ifstream info(proc / "fdinfo" / entry.path().filename());
      const std::string text{std::istreambuf_iterator<char>(info), {}};
      return text.find("FLOCK") != std::string::npos;
    }
  }
  return std::nullopt;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is asked before the clock, so one already true succeeds even with a zero
  // timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool WaitForInstanceLockFile(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // This tests whether the optional has a value, not the bool inside: an open lock file is enough,
  // even if it is not locked.
  while (!HoldsInstanceLock(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool HoldsInstanceSocketName(pid_t pid) {
  // Bound abstract names, with the inode of their socket: "... Inode @name".
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/unix");
  for (std::string line; std::getline(table, line);) {
    const std::size_t name = line.find(" @kr29-flasher/");
    if (name == std::string::npos) {
      continue;
    }
    // The inode is the field just before the name: from "01 48213 @kr29-flasher/x" this takes
    // "48213".
    const std::size_t inode = line.rfind(' ', name - 1);
    inodes.insert(line.substr(inode + 1, name - inode - 1));
  }
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    std::error_code link_error;
    const std::string link = fs::read_symlink(entry.path(), link_error).string();
    // The link "socket:[48213]" has 14 characters; dropping the 8 in front and the closing bracket
    // leaves 14 - 9 = 5, the inode.
    if (link.starts_with("socket:[") && inodes.count(link.substr(8, link.size() - 9)) > 0) {
      return true;
    }
  }
  return false;
}

}  // namespace kr29::testing
