#pragma once

#include <sys/types.h>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/text.h"

// The pieces of the guard on Linux. The slot is an flock on a per-user lock file in a folder
// private to the user, else a name bound in the abstract socket namespace: the kernel drops
// either when the process dies, however it dies. Any user may bind any abstract name, so there
// the kernel's word on whose socket holds a name decides, never the name alone.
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
// Binds the socket as this user's copy from `path` within `wait_ms`: to the shared name
// (AbstractSocketName), or, while another user's socket holds that, to a name of its own beside
// it; false when another socket of this user holds either kind for the path all that time.
bool TakeSocketSlot(int fd, uid_t uid, std::string_view path, int wait_ms);

// An abstract name bound in this network namespace, and the socket that holds it.
struct BoundName {
  std::string Name;  // without the leading zero byte
  uid_t Owner;       // the user who made the socket
  std::uint64_t Inode;
};
// Every abstract name bound now whose owner the kernel tells (the socket diagnostics);
// nothing when it cannot be asked.
std::optional<std::vector<BoundName>> BoundAbstractNames();

}  // namespace kr29::instance_lock
