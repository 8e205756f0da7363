#pragma once

#include "win32/tmform.h"

namespace kr29 {

// While it exists, the end of the user's session (WM_ENDSESSION) and the close of a console
// the program is attached to, or its Ctrl+C or Ctrl+Break, end the program as a close of its
// window does, but without the question a running update asks: nobody is there to answer it.
// A running update stops where it is, its instrument left marked as under way, and the
// program ends with 0.
class SessionEnd {
 public:
  explicit SessionEnd(TMForm& form);
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

 private:
  TMForm& form_;
};

}  // namespace kr29
