#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kr29::testing {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Copies an executable into `dir` under `name`; returns its path.
std::string CopyExecutable(const std::string& from, const std::string& dir,
                           const std::string& name);

// As root, a user that only this test process runs programs as: a copy of the program
// started elsewhere on the machine ends the companions of its own user only, and so none of
// this test's stand-ins, and the copies here end none of theirs. The user has no home; its
// lock goes to a runtime folder of its own (Environment() names it). Not root: the test's
// own user, and nothing to change.
class OwnUser {
 public:
  OwnUser();
  const std::optional<uid_t>& Uid() const { return uid_; }
  const std::vector<std::string>& Environment() const { return environment_; }
  // A folder that user can write to (and this test can read).
  const std::string& WritableDir() const { return runtime_dir_.Path(); }

 private:
  TempDir runtime_dir_;
  std::optional<uid_t> uid_;
  std::vector<std::string> environment_;
};

// A child process in a process group of its own; the group is killed and the child reaped
// at the end.
class Child {
 public:
  // Starts `path` with `argv` (argv[0] included) and the test's environment plus the
  // offscreen Qt platform, a state folder and a runtime folder of the test process's own
  // (its journal and its guard), changed by
  // `environment` ("NAME=value" sets, "NAME" removes);
  // as another user when `as_user` is given (needs root).
  Child(const std::string& path, const std::vector<std::string>& argv,
        std::optional<uid_t> as_user = std::nullopt,
        const std::vector<std::string>& environment = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // The wait status once it has ended within `timeout`, else nothing.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// What a program that ran to its end left behind.
struct Finished {
  std::optional<int> status;  // the wait status; nothing when it had to be killed
  std::string out;
  std::string err;
};
// Runs `argv` as Child does, for at most `timeout`, and collects what it wrote.
Finished RunToEnd(const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Whether `pid` holds an flock on the program's single-instance lock file: nothing while it
// has no such file open.
std::optional<bool> HoldsInstanceLock(pid_t pid);
// Waits until `pid` has the single-instance lock file open; false after `timeout`.
bool WaitForInstanceLockFile(pid_t pid, std::chrono::milliseconds timeout);
// The whole of the file at `path`; empty when there is none.
std::string Contents(const std::string& path);
// Asks `done` every 10 ms until it is true; false after `timeout`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Whether `pid` holds the single-instance slot where no private folder has room for the lock
// file: the program's name bound in the abstract socket namespace.
bool HoldsInstanceSocketName(pid_t pid);

}  // namespace kr29::testing
