#pragma once

#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>

#include "win32/console_escapes.h"

namespace kr29 {

// One of the process's standard outputs as a UTF-8 stream. On a console, text goes through
// the console's wide-character output, whatever its code page, and the live rows' cursor moves
// through the console's own calls, which every Windows console has (Wine's takes the
// virtual-terminal mode and then ignores the moves); redirected, the UTF-8 bytes are written
// as they are. Text is held until a flush, and a character or a sequence cut by one waits for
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
  // The console window's width in columns; 80 when unknown.
  int Width() const;

 private:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;
  bool CarryOut(const ConsoleStep& step);
  bool ClearToEnd();
  bool ShowCursor(bool shown);

  HANDLE handle_;
  bool console_ = false;
  SHORT moved_up_from_ = -1;  // the line the last cursor move up left: the old rows end there
  std::string pending_;
  std::ostream stream_;
};

}  // namespace kr29
