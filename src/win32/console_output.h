#pragma once

#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace kr29 {

// One of the process's standard outputs as a UTF-8 stream. On a console, text goes through
// the console's wide-character output, whatever its code page; redirected, the UTF-8 bytes
// are written as they are. Text is held until a flush, and a character cut by one waits for
// its other bytes.
class ConsoleOutput : private std::streambuf {
 public:
  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
  explicit ConsoleOutput(DWORD which);
  ~ConsoleOutput() override;
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  std::ostream& Stream() { return stream_; }
  bool IsConsole() const { return console_; }
  // Asks the console to understand escape sequences; false where it cannot (before Windows
  // 10) or where this is no console.
  bool EnableVirtualTerminal();
  // The console window's width in columns; 80 when unknown.
  int Width() const;

 private:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

  HANDLE handle_;
  bool console_ = false;
  DWORD mode_ = 0;  // the console's, given back at the end
  bool mode_changed_ = false;
  std::string pending_;
  std::ostream stream_;
};

}  // namespace kr29
