#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kr29::testing {

// A local X display (":N", on the abstract socket an X client tries first) that takes every
// connection and then cannot be used: it closes it at once, as an `ssh -X` session without a
// local X server does, or keeps it and never answers.
class UnusableXDisplay {
 public:
  enum class Conduct { ClosesAtOnce, NeverAnswers };
  explicit UnusableXDisplay(Conduct conduct);
  ~UnusableXDisplay();
  UnusableXDisplay(const UnusableXDisplay&) = delete;
  UnusableXDisplay& operator=(const UnusableXDisplay&) = delete;
  const std::string& Display() const { return display_; }

 private:
  void Serve(Conduct conduct);

  int listener_ = -1;
  std::string display_;
  std::vector<int> kept_;
  std::atomic<bool> stopping_{false};
  std::thread server_;
};

}  // namespace kr29::testing
