#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "app/instance_guard.h"
#include "app/platform.h"
#include "linux/instance_lock.h"

namespace kr29 {
namespace instance_lock {

Text DecodeUtf8(std::string_view bytes) {
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  Text out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    char32_t code = lead;
    bool valid = true;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F;
      } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07;
      } else {
        valid = false;
      }
    }
    valid = valid && i + extra < bytes.size();
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    valid = valid && code >= kSmallest[extra] && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out.push_back(u'\uFFFD');
      ++i;
    } else if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
      i += extra + 1;
    } else {
      out.push_back(static_cast<char16_t>(code));
      i += extra + 1;
    }
  }
  return out;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      return {};
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// FNV-1a, 64 bits, in hex.
std::string PathHash(std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : path) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

std::string LockFileName(std::string_view path) {
  return "kr29-flasher-" + PathHash(path) + ".lock";
}

std::string AbstractSocketName(uid_t uid, std::string_view path) {
  std::string name = "kr29-flasher/" + std::to_string(uid) + "/";
  // The first byte of the address is the zero that makes it abstract.
  constexpr std::size_t kLongest = sizeof(sockaddr_un::sun_path) - 1;
  if (name.size() + path.size() <= kLongest) {
    return name.append(path);
  }
  return name + "hash/" + PathHash(path);
}

namespace {

bool IsPrivateDirectory(const std::string& path, uid_t uid) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
         (info.st_mode & 07777) == 0700;
}

// A folder of this user that nobody else can add to, rename in or replace.
bool IsUnsharedDirectory(const std::string& path, uid_t uid) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakeDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::optional<std::string> LockDirectory(const LockPlaces& places, uid_t uid) {
  for (const std::string& runtime : {places.RuntimeDir, places.RunUser}) {
    if (!runtime.empty() && IsPrivateDirectory(runtime, uid)) {
      return runtime;
    }
  }
  // Under the user's own home only the user can create or redirect anything.
  if (places.Home.empty() || !IsUnsharedDirectory(places.Home, uid)) {
    return std::nullopt;
  }
  const std::string cache = places.Home + "/.cache";
  const std::string own = cache + "/kr29-flasher";
  if (!MakeDirectory(cache) || !IsUnsharedDirectory(cache, uid) || !MakeDirectory(own) ||
      !IsPrivateDirectory(own, uid)) {
    return std::nullopt;
  }
  return own;
}

LockPlaces SystemLockPlaces(uid_t uid) {
  LockPlaces places;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    places.RuntimeDir = runtime;
  }
  places.RunUser = "/run/user/" + std::to_string(uid);
  // The password database, not $HOME: su and sudo may pass on another user's $HOME.
  if (const passwd* entry = getpwuid(uid); entry != nullptr && entry->pw_dir != nullptr) {
    places.Home = entry->pw_dir;
  }
  return places;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

namespace {

using Deadline = std::chrono::steady_clock::time_point;

Deadline After(int wait_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
}

// Repeats `attempt` (0 on success, else -1 with errno) while it fails with `busy`, until
// `deadline`.
bool TakeBefore(Deadline deadline, int busy, const std::function<int()>& attempt) {
  for (;;) {
    if (attempt() == 0) {
      return true;
    }
    if (errno != busy && errno != EINTR) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool LockWithin(int fd, int wait_ms) {
  return TakeBefore(After(wait_ms), EWOULDBLOCK, [fd] { return flock(fd, LOCK_EX | LOCK_NB); });
}

int OpenGuardSocket() {
  return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

namespace {

int BindAbstract(int fd, const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
}

// How the names a copy binds beside a shared name held by another user begin. The zero byte,
// which no path holds, keeps them apart from every path's shared name.
std::string BesideNamePrefix(uid_t uid, std::string_view path) {
  return "kr29-flasher/" + std::to_string(uid) + "/hash/" + PathHash(path) + '\0';
}

// A random name after the prefix: nobody can have bound it first.
int BindBeside(int fd, const std::string& prefix) {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    errno = EIO;
    return -1;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return BindAbstract(fd, prefix + hex);
}

bool HeldByAnotherUser(const std::vector<BoundName>& names, const std::string& name, uid_t uid) {
  return std::any_of(names.begin(), names.end(),
                     [&](const BoundName& n) { return n.Name == name && n.Owner != uid; });
}

// Whether a socket of this user other than `own` holds the shared name or a name beside it.
bool AnotherCopyBound(const std::vector<BoundName>& names, uid_t uid, const std::string& shared,
                      const std::string& beside, std::uint64_t own) {
  return std::any_of(names.begin(), names.end(), [&](const BoundName& n) {
    return n.Owner == uid && n.Inode != own && (n.Name == shared || n.Name.starts_with(beside));
  });
}

std::uint64_t SocketInode(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

}  // namespace

bool TakeSocketSlot(int fd, uid_t uid, std::string_view path, int wait_ms) {
  const Deadline deadline = After(wait_ms);
  const std::string shared = AbstractSocketName(uid, path);
  const std::string beside = BesideNamePrefix(uid, path);
  bool bound_beside = false;
  const bool bound = TakeBefore(deadline, EADDRINUSE, [&] {
    if (BindAbstract(fd, shared) == 0) {
      return 0;
    }
    if (errno != EADDRINUSE) {
      return -1;
    }
    const auto names = BoundAbstractNames();
    if (!names || !HeldByAnotherUser(*names, shared, uid)) {
      errno = EADDRINUSE;  // a copy of this user's, or one whose owner is not known
      return -1;
    }
    bound_beside = BindBeside(fd, beside) == 0;
    return bound_beside ? 0 : -1;
  });
  if (!bound) {
    return false;
  }
  // A copy of this user may have bound a name beside the shared one while another user held
  // that, and run on after that user let it go.
  const std::uint64_t own = SocketInode(fd);
  return TakeBefore(deadline, EADDRINUSE, [&] {
    const auto names = BoundAbstractNames();
    if (!names) {
      // Nothing beside the shared name can be known: holding that is the guard.
      errno = EIO;
      return bound_beside ? -1 : 0;
    }
    if (AnotherCopyBound(*names, uid, shared, beside, own)) {
      errno = EADDRINUSE;
      return -1;
    }
    return 0;
  });
}

}  // namespace instance_lock

bool IsAlreadyRunning(ProgramState& S) {
  using namespace instance_lock;
  constexpr int kWaitMs = 50;
  // The lock is named for the path's own bytes: the name shown may lose some of them (bytes
  // that are not UTF-8, units past the 255th), but two different paths never share a lock.
  const std::string path = ExecutablePath();
  S.InstanceName = InstanceNameFromPath(DecodeUtf8(path));
  const uid_t uid = getuid();
  if (const auto directory = LockDirectory(SystemLockPlaces(uid), uid)) {
    const int fd = OpenLockFile(*directory + "/" + LockFileName(path));
    if (fd >= 0) {
      S.InstanceSemaphore = fd;
      return !LockWithin(fd, kWaitMs);
    }
  }
  // Nowhere private for a lock file (a shared runtime folder, no usable home): a name in the
  // abstract socket namespace needs no folder, and goes with the process however it ends.
  const int fd = OpenGuardSocket();
  if (fd < 0) {
    return true;  // no guard can be had: this copy must not run unguarded
  }
  if (!TakeSocketSlot(fd, uid, path, kWaitMs)) {
    // A name it bound goes now: held while the refusal is shown, it would refuse the next
    // start once the running copy has ended.
    close(fd);
    return true;
  }
  S.InstanceSemaphore = fd;
  return false;
}

void ReleaseInstance(ProgramState& S) {
  if (!S.InstanceSemaphore) {
    return;
  }
  const int fd = static_cast<int>(*S.InstanceSemaphore);
  if (S.InstanceReleaseCount > 0) {
    flock(fd, LOCK_UN);
  }
  close(fd);
  S.InstanceSemaphore.reset();
}

}  // namespace kr29
