#pragma once

#include <QDBusConnection>
#include <QObject>
#include <cstdint>
#include <string>

#include "state/update_session.h"

namespace kr29 {

// Keeps the machine from suspending while an update writes an instrument: a logind "sleep"
// inhibitor lock, asked for when the update begins and given back when it ends. Where no
// logind answers, the update runs without one and nothing is said.
class SleepInhibitor : public UpdateListener {
 public:
  // On the system bus.
  SleepInhibitor();
  // On the bus at `bus_address` instead, for tests.
  explicit SleepInhibitor(const std::string& bus_address);
  ~SleepInhibitor() override;
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  void UpdateBegan() override;
  void UpdateEnded(const Text& result) override;

  bool HoldsLock() const { return lock_ >= 0; }

 private:
  void Keep(int lock, std::uint64_t update);
  void Release();

  QDBusConnection bus_;
  QString private_bus_name_;
  // Owns the pending calls: an answer that comes after this object is gone is dropped.
  QObject calls_;
  std::uint64_t update_ = 0;  // counts updates; the lock belongs to the one running
  bool running_ = false;
  int lock_ = -1;  // the descriptor logind handed out; closing it releases the lock
};

}  // namespace kr29
