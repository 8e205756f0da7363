#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "state/text.h"

// The pieces of the guard on Linux. The slot is an flock on a per-user lock file in a folder
// private to the user, else a name bound in the abstract socket namespace: the kernel drops
// either when the process dies, however it dies.
namespace kr29::instance_lock {

// UTF-8 as the kernel hands out paths; a byte that is not valid UTF-8 becomes U+FFFD.
Text DecodeUtf8(std::string_view bytes);
// The path of the running executable, empty when it cannot be read.
std::string ExecutablePath();
// The lock file's name for the executable's path, as raw bytes: a hash, so that any path
// gives a plain name.
std::string LockFileName(std::string_view path);
// The abstract socket name for the user and the executable's path, as raw bytes: the path
// itself where it fits in an address, else its hash.
std::string AbstractSocketName(uid_t uid, std::string_view path);
// Where a user's lock file may go.
struct LockPlaces {
  std::string RuntimeDir;  // $XDG_RUNTIME_DIR; empty when unset
  std::string RunUser;     // /run/user/<uid>
  std::string Home;        // the home folder from the password database; empty if none
};
LockPlaces SystemLockPlaces(uid_t uid);
// A directory that only `uid` can create files in, which no other user can have made first:
// the runtime folder, else /run/user/<uid>, when it is a real directory (not a symbolic
// link) owned by `uid` with mode 0700; else <home>/.cache/kr29-flasher, created so when
// missing, below a home and a .cache that are the user's and writable by nobody else.
std::optional<std::string> LockDirectory(const LockPlaces& places, uid_t uid);
// Opens or creates the lock file without following a symbolic link; -1 on failure.
int OpenLockFile(const std::string& path);
// Tries to take the exclusive lock until it succeeds or `wait_ms` have passed.
bool LockWithin(int fd, int wait_ms);
// A socket for the abstract name, closed on exec; -1 on failure.
int OpenGuardSocket();
// Tries to bind the socket to the abstract name until it succeeds or `wait_ms` have passed.
bool BindWithin(int fd, const std::string& name, int wait_ms);

}  // namespace kr29::instance_lock
