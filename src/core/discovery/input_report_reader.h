#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "ports/hid_backend.h"
#include "ports/ui_thread.h"

namespace kr29 {

// A background thread that reads a device's input reports on a handle of its own (the
// transfer handle may not be shared between threads) and hands each one to the UI
// thread, waiting until it has been dealt with. It ends by itself when the device is gone
// and is stopped and joined when destroyed.
class InputReportReader {
 public:
  using Deliver = std::function<void(std::span<const std::uint8_t> report)>;

  // `deliver` runs on the UI thread only. `ended`, when given, is posted to the UI thread once
  // the thread has stopped reading: destroying the reader from it joins a thread that is
  // already returning, so its stack goes back at once rather than when the program ends.
  InputReportReader(std::unique_ptr<HidConnection> connection, UiThread& ui, Deliver deliver,
                    std::function<void()> ended = nullptr);
  InputReportReader(const InputReportReader&) = delete;
  InputReportReader& operator=(const InputReportReader&) = delete;
  ~InputReportReader();

  // Asks the thread to end after its current read; the destructor joins it.
  void RequestStop() { thread_.request_stop(); }

 private:
  void Run(const std::stop_token& stop);
  void Read(const std::stop_token& stop);

  std::unique_ptr<HidConnection> connection_;
  UiThread& ui_;
  Deliver deliver_;
  std::function<void()> ended_;
  std::jthread thread_;  // last: starts once everything it uses exists
};

}  // namespace kr29
