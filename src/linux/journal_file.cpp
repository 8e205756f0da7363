#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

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

std::string SystemError(int code) {
  return std::strerror(code);
}

// A folder of another user's (a run as root with the user's home, say) would leave the
// journal to that user, and this user's later records with nowhere to go.
std::string OwnerProblem(const std::string& folder, const struct stat& found) {
  return found.st_uid == geteuid() ? "" : "the folder " + folder + " is not yours";
}

// Why `folder` is no place to write this user's journal in; empty when it is one.
std::string FolderProblem(const std::string& folder, const struct stat& found) {
  if (!S_ISDIR(found.st_mode)) {
    return SystemError(ENOTDIR);
  }
  if (std::string problem = OwnerProblem(folder, found); !problem.empty()) {
    return problem;
  }
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return SystemError(errno);
  }
  return "";
}

// The folders from `folder` up that are missing, deepest first, and what the nearest one
// that exists is.
struct Ancestry {
  std::vector<std::string> Missing;
  std::string Existing;
  struct stat Found {};
  int Error = 0;  // why the walk stopped at something it could not look at
};

Ancestry Walk(std::string folder) {
  Ancestry ancestry;
  while (stat(folder.c_str(), &ancestry.Found) != 0) {
    if (errno != ENOENT) {
      ancestry.Error = errno;
      return ancestry;
    }
    ancestry.Missing.push_back(folder);
    const std::size_t slash = folder.find_last_of('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  ancestry.Existing = folder;
  return ancestry;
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

class LinuxOpenJournal : public OpenJournal {
 public:
  explicit LinuxOpenJournal(int fd) : fd_(fd) {}
  ~LinuxOpenJournal() override { close(fd_); }
  LinuxOpenJournal(const LinuxOpenJournal&) = delete;
  LinuxOpenJournal& operator=(const LinuxOpenJournal&) = delete;

  // flock has no timed wait: tried again every few milliseconds until the time is up.
  bool Lock(int milliseconds) override {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        return Failed();
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::optional<std::uint64_t> Length() override {
    struct stat file {};
    if (fstat(fd_, &file) != 0) {
      Failed();
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(file.st_size);
  }

  std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) override {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      const ssize_t read =
          pread(fd_, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
      if (read < 0 && errno == EINTR) {
        continue;
      }
      if (read < 0) {
        Failed();
        return std::nullopt;
      }
      if (read == 0) {
        break;
      }
      got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
  }

  bool Append(std::string_view bytes) override { return WriteAll(fd_, bytes) || Failed(); }

  bool Sync() override { return fsync(fd_) == 0 || Failed(); }

  std::string Error() const override { return error_; }

 private:
  bool Failed() {
    error_ = SystemError(errno);
    return false;
  }

  int fd_;
  std::string error_;
};

class LinuxJournalFile : public JournalFile {
 public:
  explicit LinuxJournalFile(std::string_view file_name)
      : folder_(StateFolder() + "/kr29-flasher"), name_(file_name), path_(folder_ + "/" + name_) {}

  std::unique_ptr<OpenJournal> Open(JournalAccess access, JournalOpenFault& fault) override {
    const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      Fault(fault);
      return nullptr;
    }
    const int fd = OpenIn(folder, access, fault);
    close(folder);
    return fd >= 0 ? std::make_unique<LinuxOpenJournal>(fd) : nullptr;
  }

  bool Create(std::string_view header, std::string& error) override {
    if (!(error = MakeFolders()).empty()) {
      return false;
    }
    const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      error = SystemError(errno);
      return false;
    }
    error = OwnFolderProblem(folder);
    const bool made = error.empty() && CreateIn(folder, header, error);
    close(folder);
    return made;
  }

  std::string CreationProblem() override {
    const Ancestry ancestry = Walk(folder_);
    if (ancestry.Error != 0) {
      return SystemError(ancestry.Error);
    }
    return FolderProblem(ancestry.Existing, ancestry.Found);
  }

  std::string Location() const override { return path_; }

  Text LocationText() const override { return ErrorText(path_.c_str()); }

  std::string WriterId() const override { return std::to_string(getpid()); }

  std::string Host() const override {
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
  }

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
  // Looked at before it is opened, and opened so that it cannot block either: anything but a
  // regular file (a FIFO with no writer would block an open) is refused. O_APPEND: every write
  // lands at the end, whole, also with another copy writing at once.
  int OpenIn(int folder, JournalAccess access, JournalOpenFault& fault) const {
    const bool append = access == JournalAccess::Append;
    if (append && !(fault.Reason = OwnFolderProblem(folder)).empty()) {
      return -1;
    }
    struct stat found {};
    if (fstatat(folder, name_.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      return Fault(fault);
    }
    if (!(fault.Reason = FileProblem(found, append)).empty()) {
      return -1;
    }
    const int flags = (append ? O_RDWR | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = openat(folder, name_.c_str(), flags);
    if (fd < 0) {
      return Fault(fault);
    }
    // What was opened is what was looked at, not something put in its place meanwhile.
    if (fstat(fd, &found) != 0) {
      Fault(fault);
    } else {
      fault.Reason = FileProblem(found, append);
    }
    if (!fault.Reason.empty()) {
      close(fd);
      return -1;
    }
    return fd;
  }

  static int Fault(JournalOpenFault& fault) {
    fault.Missing = errno == ENOENT;
    fault.Reason = errno == ELOOP ? "it is a symbolic link" : SystemError(errno);
    return -1;
  }

  static std::string FileProblem(const struct stat& found, bool append) {
    if (S_ISLNK(found.st_mode)) {
      return "it is a symbolic link";
    }
    if (S_ISDIR(found.st_mode)) {
      return "it is a folder";
    }
    if (!S_ISREG(found.st_mode)) {
      return "it is not a regular file";
    }
    return append && found.st_uid != geteuid() ? "it is not yours" : "";
  }

  std::string OwnFolderProblem(int folder) const {
    struct stat found {};
    if (fstat(folder, &found) != 0) {
      return SystemError(errno);
    }
    return OwnerProblem(folder_, found);
  }

  // The missing folders, made private to the user, and only inside a folder of the user's.
  std::string MakeFolders() const {
    const Ancestry ancestry = Walk(folder_);
    if (ancestry.Error != 0) {
      return SystemError(ancestry.Error);
    }
    if (ancestry.Missing.empty()) {
      return "";
    }
    if (std::string problem = FolderProblem(ancestry.Existing, ancestry.Found); !problem.empty()) {
      return problem;
    }
    for (auto folder = ancestry.Missing.rbegin(); folder != ancestry.Missing.rend(); ++folder) {
      if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        return SystemError(errno);
      }
    }
    return "";
  }

  // Written aside, then linked into place, which fails when another writer linked one first.
  // The aside name is this thread's alone.
  bool CreateIn(int folder, std::string_view header, std::string& error) const {
    const std::string aside =
        name_ + "." + std::to_string(getpid()) + "." + std::to_string(gettid()) + ".new";
    unlinkat(folder, aside.c_str(), 0);  // left by a crash of a writer with these numbers
    const int fd =
        openat(folder, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = SystemError(errno);
      return false;
    }
    const bool written = WriteAll(fd, header) && fsync(fd) == 0;
    close(fd);
    const bool linked = written && linkat(folder, aside.c_str(), folder, name_.c_str(), 0) == 0;
    const int saved = errno;
    unlinkat(folder, aside.c_str(), 0);
    if (!written || (!linked && saved != EEXIST)) {
      error = SystemError(saved);
      return false;
    }
    // The new file's name is on the disk too, not only its bytes.
    if (linked) {
      fsync(folder);
    }
    return true;
  }

  std::string folder_;
  std::string name_;
  std::string path_;
};

}  // namespace

std::unique_ptr<JournalFile> OpenUserJournal(std::string_view file_name) {
  return std::make_unique<LinuxJournalFile>(file_name);
}

}  // namespace kr29
