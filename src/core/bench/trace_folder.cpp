/*
 * Names and opens the trace files of the bench's slots, and tests beforehand whether a folder can
 * take them. A name is built from the cleaned port text and the local time, then numbered until it
 * is free. A file that cannot be opened is reported on the error stream, and the caller gets no
 * failure back.
 */
#include "bench/trace_folder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace kr29 {

namespace {

constexpr std::size_t kLongestPort = 64;

bool Plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '#';
}

std::string SafePort(const std::string& port) {
  std::string safe;
  for (std::size_t i = 0; i < port.size() && safe.size() < kLongestPort; ++i) {
    // A dot stays only inside the name and away from other dots: "1-2.4" is kept, ".a" becomes
    // "_a" and "a..b" becomes "a__b".
    const bool lone_inner_dot = port[i] == '.' && i > 0 && port[i - 1] != '.' &&
                                (i + 1 == port.size() || port[i + 1] != '.');
    safe += Plain(port[i]) || lone_inner_dot ? port[i] : '_';
  }
  return safe;
}

}  // namespace

std::string TraceFileName(const std::string& port, const LocalTime& time) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d", time.Year, time.Month, time.Day,
                time.Hour, time.Minute, time.Second);
  return SafePort(port) + "-" + stamp + ".trace";
}

std::string TraceFolderProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    // A status that could not be read also counts as not existing here, so the type tells a
    // missing folder from, say, a denied one.
    return status.type() == fs::file_type::not_found ? "there is no such folder" : error.message();
  }
  if (!fs::is_directory(status)) {
    return "it is not a folder";
  }
  const fs::path probe =
      fs::path(path) /
      (".kr29-trace-probe-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Cleared first, so that an older error is not reported as the reason.
  errno = 0;
  std::ofstream file(probe, std::ios::out | std::ios::app | std::ios::binary);
  if (!file) {
    return errno != 0 ? std::strerror(errno) : "no file can be made in it";
  }
  file.close();
  fs::remove(probe, error);
  return "";
}

TraceFolder::TraceFolder(std::string folder, std::function<LocalTime()> now, std::ostream& errors,
                         std::string program)
    : folder_(std::move(folder)),
      now_(std::move(now)),
      errors_(errors),
      program_(std::move(program)) {}

void TraceFolder::Open(TraceFile& file, const std::string& port, Clock& clock) {
  const std::lock_guard lock(mutex_);
  const std::filesystem::path name = TraceFileName(port, now_());
  // Two files in one second: the later one gets a number.
  std::filesystem::path path = std::filesystem::path(folder_) / name;
  // Cleaning can give two ports one name ("a:b" and "a/b" both become "a_b"), and the number parts
  // these as well: the second file ends in "-2.trace", the third in "-3.trace".
  for (int n = 2; std::filesystem::exists(path); ++n) {
    path = std::filesystem::path(folder_) /
           (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
  }
  if (!file.Open(path.string(), clock)) {
    errors_ << program_ << ": cannot write the trace to " << path.string() << "\n" << std::flush;
  }
}

}  // namespace kr29
