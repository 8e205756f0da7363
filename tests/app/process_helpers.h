#pragma once

#include <sys/types.h>

#include <chrono>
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

// A child process in a process group of its own; the group is killed and the child reaped
// at the end.
class Child {
 public:
  // Starts `path` with `argv` (argv[0] included) and the test's environment plus the
  // offscreen Qt platform, changed by `environment` ("NAME=value" sets, "NAME" removes);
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

// Whether `pid` holds an flock on the program's single-instance lock file: nothing while it
// has no such file open.
std::optional<bool> HoldsInstanceLock(pid_t pid);
// Waits until `pid` has the single-instance lock file open; false after `timeout`.
bool WaitForInstanceLockFile(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace kr29::testing
