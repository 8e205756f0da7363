#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/instance_guard.h"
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

std::string LockFileName(const Text& instance_name) {
  // FNV-1a, 64 bits, over the UTF-16 units.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char16_t unit : instance_name) {
    for (int shift : {0, 8}) {
      hash ^= (static_cast<unsigned>(unit) >> shift) & 0xFF;
      hash *= 0x100000001b3ULL;
    }
  }
  char name[48];
  std::snprintf(name, sizeof name, "kr29-flasher-%016llx.lock",
                static_cast<unsigned long long>(hash));
  return name;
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

bool LockWithin(int fd, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace instance_lock

bool IsAlreadyRunning(ProgramState& S) {
  using namespace instance_lock;
  S.InstanceName = InstanceNameFromPath(DecodeUtf8(ExecutablePath()));
  const uid_t uid = getuid();
  // Without a private place for the lock this copy runs unguarded: only a copy that really
  // holds the lock may refuse a start.
  const auto directory = LockDirectory(SystemLockPlaces(uid), uid);
  if (!directory) {
    return false;
  }
  const int fd = OpenLockFile(*directory + "/" + LockFileName(InstanceNameText(S)));
  if (fd < 0) {
    return false;
  }
  S.InstanceSemaphore = fd;
  return !LockWithin(fd, 50);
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
