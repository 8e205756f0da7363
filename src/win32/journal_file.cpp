#include <windows.h>

#include <functional>
#include <string>

#include "app/platform.h"
#include "app/update_journal_file.h"
#include "win32/wide_text.h"

namespace kr29 {

namespace {

std::wstring LocalAppData() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  std::wstring folder(size, L'\0');
  if (size == 0 || GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size) != size - 1) {
    return L".";
  }
  folder.resize(size - 1);
  return folder;
}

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

class Win32JournalFile : public JournalFile {
 public:
  explicit Win32JournalFile(std::string_view file_name)
      : folder_(LocalAppData() + L"\\kr29-flasher"),
        path_(folder_ + L"\\" + FromUtf8(file_name)),
        mutex_name_(L"Local\\kr29-flasher-journal-" +
                    std::to_wstring(std::hash<std::wstring>{}(path_))) {}

  bool Append(std::string_view header, std::string_view line, std::string& error) override {
    // Two copies' appends must not interleave: the torn-line check reads the end before the
    // write, and Wine's append is no single write. A short wait at most: a journal never
    // holds up an update.
    const HANDLE turn = CreateMutexW(nullptr, FALSE, mutex_name_.c_str());
    const bool ours = turn != nullptr && WaitForSingleObject(turn, kTurnWaitMs) != WAIT_TIMEOUT;
    const bool written = AppendLine(header, line, error);
    if (ours) {
      ReleaseMutex(turn);
    }
    if (turn != nullptr) {
      CloseHandle(turn);
    }
    return written;
  }

  std::optional<std::string> ReadAll() override {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                 ? std::optional<std::string>("")
                 : std::nullopt;
    }
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
      text.append(buffer, got);
    }
    CloseHandle(file);
    return ok ? std::optional<std::string>(text) : std::nullopt;
  }

  std::string Location() const override { return ToUtf8(path_); }

  std::string WriterId() const override { return std::to_string(GetCurrentProcessId()); }

  LocalTime Now() override {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    SYSTEMTIME local = utc;
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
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
  static constexpr DWORD kTurnWaitMs = 1000;

  bool AppendLine(std::string_view header, std::string_view line, std::string& error) {
    HANDLE file = OpenForAppend(header);
    if (file == INVALID_HANDLE_VALUE) {
      error = SystemError(GetLastError());
      return false;
    }
    // A line torn by a crash mid-write has no newline: this one must not be glued onto it.
    std::string bytes(1, '\n');
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && !EndsWithNewline(size.QuadPart)) {
      bytes += line;
    } else {
      bytes.assign(line);
    }
    const bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
    if (!written) {
      error = SystemError(GetLastError());
    }
    CloseHandle(file);
    return written;
  }

  // Append-only access: every write lands at the end, whole, also with another copy writing.
  HANDLE OpenExisting() const {
    return CreateFileW(path_.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  HANDLE OpenForAppend(std::string_view header) {
    HANDLE file = OpenExisting();
    const DWORD opened = GetLastError();
    if (file != INVALID_HANDLE_VALUE ||
        (opened != ERROR_FILE_NOT_FOUND && opened != ERROR_PATH_NOT_FOUND)) {
      return file;
    }
    CreateDirectoryW(folder_.c_str(), nullptr);
    // A new journal appears with its header already in it, or not at all: written aside, then
    // moved into place, which fails when another copy created it first.
    const std::wstring aside = path_ + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                               std::to_wstring(GetCurrentThreadId()) + L".new";
    HANDLE fresh = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) {
      return fresh;
    }
    const bool written = WriteAll(fresh, header) && FlushFileBuffers(fresh);
    CloseHandle(fresh);
    const bool moved = written && MoveFileExW(aside.c_str(), path_.c_str(), MOVEFILE_WRITE_THROUGH);
    const DWORD code = GetLastError();
    if (!moved) {
      DeleteFileW(aside.c_str());
    }
    if (!written || (!moved && code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)) {
      SetLastError(code);
      return INVALID_HANDLE_VALUE;
    }
    return OpenExisting();
  }

  bool EndsWithNewline(long long size) const {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char last = '\n';
    DWORD got = 0;
    LARGE_INTEGER at{};
    at.QuadPart = size - 1;
    if (file != INVALID_HANDLE_VALUE) {
      SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
      ReadFile(file, &last, 1, &got, nullptr);
      CloseHandle(file);
    }
    return last == '\n';
  }

  std::wstring folder_;
  std::wstring path_;
  std::wstring mutex_name_;  // one per journal file
};

}  // namespace

std::unique_ptr<JournalFile> OpenUserJournal(std::string_view file_name) {
  return std::make_unique<Win32JournalFile>(file_name);
}

}  // namespace kr29
