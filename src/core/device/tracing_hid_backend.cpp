/*
 * Wraps the connections of an inner backend so that each feature transfer runs first and is then
 * written to the trace with its outcome. The caller gets the inner result unchanged, and input
 * reports pass through unrecorded.
 */
#include "device/tracing_hid_backend.h"

#include <utility>

namespace kr29 {

class TracingHidBackend::Connection : public HidConnection {
 public:
  Connection(TraceFile& file, std::unique_ptr<HidConnection> inner)
      : file_(file), inner_(std::move(inner)) {}

  int FeatureReportLength() override { return inner_->FeatureReportLength(); }

  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    const int sent = inner_->SendFeatureReport(report);
    file_.Write(TransferRecord::Op::Set, sent == static_cast<int>(kReportSize), report);
    return sent;
  }

  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    const int received = inner_->GetFeatureReport(report);
    // Any received byte counts as ok. After a short reply of 10 bytes the trace still shows all
    // 25, the tail being whatever the inner connection left in the buffer.
    file_.Write(TransferRecord::Op::Get, received > 0, report);
    return received;
  }

  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return inner_->ReadInputReport(buffer, timeout_ms);
  }

 private:
  TraceFile& file_;
  std::unique_ptr<HidConnection> inner_;
};

std::unique_ptr<HidConnection> TracingHidBackend::Open(const std::string& path, OpenError& error) {
  auto connection = inner_.Open(path, error);
  // A failed open returns null as it came, with the reason in error.
  if (connection == nullptr || file_ == nullptr) {
    return connection;
  }
  return std::make_unique<Connection>(*file_, std::move(connection));
}

}  // namespace kr29
