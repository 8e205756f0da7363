#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/platform.h"
#include "app/update_journal_file.h"

namespace kr29 {

namespace {

std::string StateFolder() {
  // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return state;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "/";
  }
  return std::string(home) + "/.local/state";
}

// Creates `folder` and every missing folder above it, private to the user.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) {
      return true;
    }
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

class LinuxJournalFile : public JournalFile {
 public:
  explicit LinuxJournalFile(std::string_view file_name)
      : folder_(StateFolder() + "/kr29-flasher"), path_(folder_ + "/" + std::string(file_name)) {}

  bool Append(std::string_view header, std::string_view line, std::string& error) override {
    const int fd = OpenForAppend(header);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    // Two copies' appends take turns: the torn-line check below reads the end before the
    // write, which another copy's write may be landing in. Held for one line and its sync.
    flock(fd, LOCK_EX);
    // A line torn by a crash mid-write has no newline: this one must not be glued onto it.
    std::string bytes(1, '\n');
    char last = '\n';
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') {
      bytes += line;
    } else {
      bytes.assign(line);
    }
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    if (!written) {
      error = std::strerror(errno);
    }
    close(fd);
    return written;
  }

  std::optional<std::string> ReadAll() override {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      text.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
    }
    close(fd);
    return got < 0 ? std::nullopt : std::optional<std::string>(text);
  }

  std::string Location() const override { return path_; }

  std::string WriterId() const override { return std::to_string(getpid()); }

  LocalTime Now() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(local.tm_gmtoff / 60)};
  }

 private:
  // O_APPEND: every write lands at the end, whole, also with another copy writing at once.
  int OpenForAppend(std::string_view header) {
    const int fd = open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) {
      return fd;
    }
    if (!MakeFolders(folder_)) {
      return -1;
    }
    // A new journal appears with its header already in it, or not at all: written aside,
    // then linked into place, which fails when another copy created it first.
    const std::string aside = path_ + "." + std::to_string(getpid()) + ".new";
    const int new_fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (new_fd < 0) {
      return -1;
    }
    const bool written = WriteAll(new_fd, header) && fsync(new_fd) == 0;
    close(new_fd);
    const bool linked = written && link(aside.c_str(), path_.c_str()) == 0;
    const int saved = errno;
    unlink(aside.c_str());
    if (!written || (!linked && saved != EEXIST)) {
      errno = saved;
      return -1;
    }
    if (linked) {
      SyncFolder();
    }
    return open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  }

  // The new file's name is on the disk too, not only its bytes.
  void SyncFolder() const {
    const int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }

  std::string folder_;
  std::string path_;
};

}  // namespace

std::unique_ptr<JournalFile> OpenUserJournal(std::string_view file_name) {
  return std::make_unique<LinuxJournalFile>(file_name);
}

}  // namespace kr29
