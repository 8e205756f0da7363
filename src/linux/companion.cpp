#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/platform.h"
#include "linux/companion_process.h"

namespace kr29 {
namespace companion {

// Cuts at either kind of slash: "C:\dir\app.exe" gives "app.exe".
std::string_view BaseName(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Linux cuts comm to 15 characters, so a longer name can match only through argv0.
bool IsCompanion(std::string_view comm, std::string_view argv0) {
  return comm == CompanionImageName || BaseName(argv0) == CompanionImageName;
}

std::optional<std::string> CommFromStat(std::string_view stat) {
  // "pid (comm) state ...": comm may itself hold ')' and spaces, so take the last ')'.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  // For "12 (a) b) S" this yields "a) b".
  return std::string(stat.substr(open + 1, close - open - 1));
}

std::optional<uid_t> RealUidFromStatus(std::string_view status) {
  constexpr std::string_view kKey = "Uid:";
  while (!status.empty()) {
    const auto line_end = status.find('\n');
    std::string_view line = status.substr(0, line_end);
    status.remove_prefix(line_end == std::string_view::npos ? status.size() : line_end + 1);
    if (!line.starts_with(kKey)) {
      continue;
    }
    line.remove_prefix(kKey.size());
    // On a line with nothing after the key the search gives npos; the clamp keeps remove_prefix
    // within the line, and the parse below then fails.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    unsigned long uid = 0;
    // The line lists several ids with the real one first; parsing stops at the blank after it.
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), uid);
    if (error != std::errc{} || end == line.data()) {
      return std::nullopt;
    }
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

std::string_view FirstArgument(std::string_view cmdline) {
  // The arguments are separated by NUL; without one the whole text is the first argument.
  return cmdline.substr(0, cmdline.find('\0'));
}

namespace {

std::string ReadSmallFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return content;
  }
  char buffer[4096];
  ssize_t n;
  // Reads until end or error, since /proc files do not report a useful size. The cap is tested
  // before each append, so the result may pass 1 MiB by less than one buffer.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && content.size() < (1u << 20)) {
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

}  // namespace
}  // namespace companion

void EndCompanion() {
  using namespace companion;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return;
  }
  const pid_t self = getpid();
  const uid_t user = getuid();
  while (const dirent* entry = readdir(proc)) {
    const std::string_view name = entry->d_name;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number. Zero and negative values must not reach kill, which would
    // take them as process groups.
    if (error != std::errc{} || end != name.data() + name.size() || pid <= 0 || pid == self) {
      continue;
    }
    const std::string dir = "/proc/" + std::string(name) + "/";
    // A process that has exited meanwhile gives empty text and so no uid, which compares unequal
    // and is skipped.
    if (RealUidFromStatus(ReadSmallFile(dir + "status")) != user) {
      continue;
    }
    const auto comm = CommFromStat(ReadSmallFile(dir + "stat"));
    const std::string cmdline = ReadSmallFile(dir + "cmdline");
    if (IsCompanion(comm.value_or(""), FirstArgument(cmdline))) {
      kill(pid, SIGKILL);
    }
  }
  closedir(proc);
}

}  // namespace kr29
