#include "device/tracing_hid_backend.h"

#include <algorithm>

#include "device/transfer_trace.h"

namespace kr29 {

class TracingHidBackend::Connection : public HidConnection {
 public:
  Connection(TracingHidBackend& backend, std::unique_ptr<HidConnection> inner)
      : backend_(backend), inner_(std::move(inner)) {}

  int FeatureReportLength() override { return inner_->FeatureReportLength(); }

  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    const int sent = inner_->SendFeatureReport(report);
    Record(TransferRecord::Op::Set, sent == static_cast<int>(kReportSize), report);
    return sent;
  }

  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    const int received = inner_->GetFeatureReport(report);
    Record(TransferRecord::Op::Get, received > 0, report);
    return received;
  }

  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return inner_->ReadInputReport(buffer, timeout_ms);
  }

 private:
  void Record(TransferRecord::Op op, bool ok, std::span<const std::uint8_t, kReportSize> bytes) {
    TransferRecord record{backend_.clock_.NowMicroseconds() - backend_.start_us_, op, ok, {}};
    std::copy(bytes.begin(), bytes.end(), record.Bytes.begin());
    // Line by line, so that the trace survives a program that is killed.
    backend_.out_ << TraceLine(record) << std::endl;
  }

  TracingHidBackend& backend_;
  std::unique_ptr<HidConnection> inner_;
};

TracingHidBackend::TracingHidBackend(HidBackend& inner, Clock& clock, std::ostream& out)
    : inner_(inner), clock_(clock), out_(out), start_us_(clock.NowMicroseconds()) {}

std::unique_ptr<HidConnection> TracingHidBackend::Open(const std::string& path, OpenError& error) {
  auto connection = inner_.Open(path, error);
  if (connection == nullptr) {
    return nullptr;
  }
  return std::make_unique<Connection>(*this, std::move(connection));
}

}  // namespace kr29
