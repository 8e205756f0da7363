#include "discovery/input_report_reader.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kr29 {

namespace {
// Long enough for any input report; hidraw hands over one report per read.
constexpr std::size_t kInputBufferSize = 256;
// How long one read waits, and so how soon a stop request is noticed.
constexpr int kReadTimeoutMs = 50;
}  // namespace

InputReportReader::InputReportReader(std::unique_ptr<HidConnection> connection, UiThread& ui,
                                     Deliver deliver, std::function<void()> ended)
    : connection_(std::move(connection)),
      ui_(ui),
      deliver_(std::move(deliver)),
      ended_(std::move(ended)),
      thread_([this](const std::stop_token& stop) { Run(stop); }) {}

InputReportReader::~InputReportReader() {
  thread_.request_stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void InputReportReader::Run(const std::stop_token& stop) {
  Read(stop);
  if (ended_) {
    ui_.Post(ended_);  // the last thing this thread does
  }
}

void InputReportReader::Read(const std::stop_token& stop) {
  std::array<std::uint8_t, kInputBufferSize> buffer{};
  while (!stop.stop_requested()) {
    const int received = connection_->ReadInputReport(buffer, kReadTimeoutMs);
    if (received < 0) {
      // The device is gone: let go of its node at once, or the kernel cannot reuse the
      // node's minor number while the program runs.
      connection_.reset();
      return;
    }
    if (received == 0) {
      continue;
    }
    const std::span<const std::uint8_t> report(
        buffer.data(), std::min(static_cast<std::size_t>(received), buffer.size()));
    if (!ui_.RunAndWait([this, report] { deliver_(report); })) {
      return;  // the UI thread is shutting us down
    }
  }
}

}  // namespace kr29
