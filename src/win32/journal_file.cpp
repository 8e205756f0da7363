#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "app/platform.h"
#include "app/update_journal_file.h"
#include "win32/wide_text.h"

namespace kr29 {

namespace {

// The first call returns the size with the terminating null, or 0 when the variable is unset; the
// second returns the length without it, hence size - 1. Any mismatch falls back to the current
// directory.
std::wstring LocalAppData() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  std::wstring folder(size, L'\0');
  if (size == 0 || GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size) != size - 1) {
    return L".";
  }
  folder.resize(size - 1);
  return folder;
}

// FormatMessageW allocates the text, so LocalFree has to release it. For a code without a system
// text the pointer stays null and only the number in brackets is left.
std::string SystemError(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  return ToUtf8(message) + " (" + std::to_string(code) + ")";
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool NotThere(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Why what a path holds is not a journal, from its attributes; empty when it may be one.
std::string AttributesProblem(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "it is a symbolic link";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "it is a folder";
  }
  return "";
}

class Win32OpenJournal : public OpenJournal {
 public:
  Win32OpenJournal(HANDLE file, const std::wstring& turn_name)
      : file_(file), turn_name_(turn_name) {}
  ~Win32OpenJournal() override {
    if (ours_) {
      ReleaseMutex(turn_);
    }
    if (turn_ != nullptr) {
      CloseHandle(turn_);
    }
    CloseHandle(file_);
  }
  Win32OpenJournal(const Win32OpenJournal&) = delete;
  Win32OpenJournal& operator=(const Win32OpenJournal&) = delete;

  // A named mutex, since Wine's append is no single write and a file lock would keep the
  // readers out. Released by the thread that took it, which closes this.
  bool Lock(int milliseconds) override {
    turn_ = CreateMutexW(nullptr, FALSE, turn_name_.c_str());
    if (turn_ == nullptr) {
      return Failed();
    }
    const DWORD waited = WaitForSingleObject(turn_, static_cast<DWORD>(milliseconds));
    if (waited == WAIT_FAILED) {
      return Failed();
    }
    // Abandoned: its writer died mid-line, which the torn-line check takes care of.
    ours_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return ours_;
  }

  std::optional<std::uint64_t> Length() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) {
      Failed();
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  // Each read says where it reads from, so that the appends' place at the end is left alone.
  std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) override {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      const std::uint64_t at = offset + got;
      OVERLAPPED from{};
      from.Offset = static_cast<DWORD>(at);
      from.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD read = 0;
      const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - got, 1 << 20));
      if (!ReadFile(file_, bytes.data() + got, wanted, &read, &from) &&
          GetLastError() != ERROR_HANDLE_EOF) {
        Failed();
        return std::nullopt;
      }
      if (read == 0) {
        break;
      }
      got += read;
    }
    bytes.resize(got);
    return bytes;
  }

  bool Append(std::string_view bytes) override { return WriteAll(file_, bytes) || Failed(); }

  bool Sync() override { return FlushFileBuffers(file_) || Failed(); }

  std::string Error() const override { return error_; }

 private:
  bool Failed() {
    error_ = SystemError(GetLastError());
    return false;
  }

  HANDLE file_;
  std::wstring turn_name_;
  HANDLE turn_ = nullptr;
  bool ours_ = false;
  std::string error_;
};

class Win32JournalFile : public JournalFile {
 public:
  explicit Win32JournalFile(std::string_view file_name)
      : folder_(LocalAppData() + L"\\kr29-flasher"),
        path_(folder_ + L"\\" + FromUtf8(file_name)),
        turn_name_(L"Local\\kr29-flasher-journal-" +
                   std::to_wstring(std::hash<std::wstring>{}(path_))) {}

  // Looked at before it is opened, and never through a link; anything but a file on a disk
  // (a pipe, a device) is refused. Append-only access: every write lands at the end, whole,
  // also with another copy writing.
  std::unique_ptr<OpenJournal> Open(JournalAccess access, JournalOpenFault& fault) override {
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return Fault(fault);
    }
    if (!(fault.Reason = AttributesProblem(attributes)).empty()) {
      return nullptr;
    }
    const DWORD rights = GENERIC_READ | (access == JournalAccess::Append ? FILE_APPEND_DATA : 0);
    HANDLE file =
        CreateFileW(path_.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return Fault(fault);
    }
    // What was opened is what was looked at, not something put in its place meanwhile.
    BY_HANDLE_FILE_INFORMATION opened{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
      fault.Reason = "it is not a regular file";
    } else if (!GetFileInformationByHandle(file, &opened)) {
      fault.Reason = SystemError(GetLastError());
    } else {
      fault.Reason = AttributesProblem(opened.dwFileAttributes);
    }
    if (!fault.Reason.empty()) {
      CloseHandle(file);
      return nullptr;
    }
    return std::make_unique<Win32OpenJournal>(file, turn_name_);
  }

  // Written aside, then moved into place, which fails when another writer placed one first.
  bool Create(std::string_view header, std::string& error) override {
    CreateDirectoryW(folder_.c_str(), nullptr);
    const std::wstring aside = AsideName();
    HANDLE fresh = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) {
      error = SystemError(GetLastError());
      return false;
    }
    const bool written = WriteAll(fresh, header) && FlushFileBuffers(fresh);
    CloseHandle(fresh);
    const bool moved = written && MoveFileExW(aside.c_str(), path_.c_str(), MOVEFILE_WRITE_THROUGH);
    const DWORD code = GetLastError();
    if (!moved) {
      DeleteFileW(aside.c_str());
    }
    if (!written || (!moved && code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)) {
      error = SystemError(code);
      return false;
    }
    return true;
  }

  // A file made and gone at once where Create would make the journal, or the folder it would
  // be made in when there is none yet.
  std::string CreationProblem() override {
    if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES &&
        NotThere(GetLastError())) {
      const DWORD above = GetFileAttributesW(folder_.substr(0, folder_.rfind(L'\\')).c_str());
      return above != INVALID_FILE_ATTRIBUTES && (above & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? ""
                 : SystemError(ERROR_PATH_NOT_FOUND);
    }
    HANDLE probe = CreateFileW(AsideName().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      return SystemError(GetLastError());
    }
    CloseHandle(probe);
    return "";
  }

  std::string Location() const override { return ToUtf8(path_); }

  Text LocationText() const override {
    return Text(reinterpret_cast<const char16_t*>(path_.c_str()), path_.size());
  }

  std::string WriterId() const override { return std::to_string(GetCurrentProcessId()); }

  std::string Host() const override {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? ToUtf8(std::wstring(name, size)) : "";
  }

  LocalTime Now() override {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    SYSTEMTIME local = utc;
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    // Both times are converted as if they were UTC, so their difference is the zone offset: two
    // hours ahead gives 72,000,000,000 ticks, which divided by 600,000,000 is 120 minutes. West of
    // UTC it is negative.
    FILETIME utc_time{}, local_time{};
    SystemTimeToFileTime(&utc, &utc_time);
    SystemTimeToFileTime(&local, &local_time);
    const auto ticks = [](const FILETIME& t) {
      return static_cast<long long>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 |
                                    t.dwLowDateTime);
    };
    // FILETIME counts 100 ns.
    const long long offset_minutes = (ticks(local_time) - ticks(utc_time)) / 600'000'000;
    return {local.wYear,
            local.wMonth,
            local.wDay,
            local.wHour,
            local.wMinute,
            local.wSecond,
            static_cast<int>(offset_minutes)};
  }

 private:
  // This process's and thread's alone.
  std::wstring AsideName() const {
    return path_ + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(GetCurrentThreadId()) + L".new";
  }

  static std::unique_ptr<OpenJournal> Fault(JournalOpenFault& fault) {
    const DWORD code = GetLastError();
    fault.Missing = NotThere(code);
    fault.Reason = SystemError(code);
    return nullptr;
  }

  std::wstring folder_;
  std::wstring path_;
  std::wstring turn_name_;  // one per journal file
};

}  // namespace

std::unique_ptr<JournalFile> OpenUserJournal(std::string_view file_name) {
  return std::make_unique<Win32JournalFile>(file_name);
}

}  // namespace kr29
