/*
 * Starts Xvfb as a child process that picks a free display number itself and reports it through a
 * pipe. The constructor blocks until the number has come or the pipe closes; the destructor ends
 * the server and reaps it.
 */
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kr29::testing {

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server of the test's own; it goes with the test, however the test ends.
class PrivateXServer {
 public:
  PrivateXServer() {
    int number[2];
    if (pipe(number) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(number[0]);
      const std::string fd = std::to_string(number[1]);
      execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
            "tcp", "-dpi", "96", nullptr);
      _exit(127);
    }
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // pipe if Xvfb fails to start.
    close(number[1]);
    char c;
    std::string digits;
    while (read(number[0], &c, 1) == 1 && c != '\n') {
      digits += c;
    }
    close(number[0]);
    if (!digits.empty()) {
      display_ = ":" + digits;
    }
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kr29::testing
