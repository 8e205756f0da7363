#include <fcntl.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <atomic>

#include "linux/sleep_inhibitor.h"

namespace kr29 {
namespace {

// A logind that does not answer within this must not hold the update's start.
constexpr int kCallTimeoutMs = 5000;

QString PrivateBusName() {
  static std::atomic<int> count{0};
  return QStringLiteral("kr29-sleep-inhibitor-%1").arg(++count);
}

}  // namespace

SleepInhibitor::SleepInhibitor() : bus_(QDBusConnection::systemBus()) {}

SleepInhibitor::SleepInhibitor(const std::string& bus_address)
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(bus_address), PrivateBusName())),
      private_bus_name_(bus_.name()) {}

SleepInhibitor::~SleepInhibitor() {
  Release();
  if (!private_bus_name_.isEmpty()) {
    QDBusConnection::disconnectFromBus(private_bus_name_);
  }
}

void SleepInhibitor::UpdateBegan() {
  ++update_;
  running_ = true;
  if (!bus_.isConnected()) {
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("kr29-flasher")
       << QString::fromUtf8("Идёт обновление прошивки прибора КР-29") << QStringLiteral("block");
  // Asked without waiting: the erase goes out meanwhile, and the lock is kept when it comes.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), &calls_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &calls_,
                   [this, watcher, update = update_] {
                     watcher->deleteLater();
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                     if (reply.isError() || !reply.value().isValid()) {
                       return;
                     }
                     Keep(fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0), update);
                   });
}

void SleepInhibitor::UpdateEnded(const Text& /*result*/) {
  running_ = false;
  Release();
}

void SleepInhibitor::Keep(int lock, std::uint64_t update) {
  if (lock < 0) {
    return;
  }
  // An answer for an update that has ended already is given back at once.
  if (!running_ || update != update_ || lock_ >= 0) {
    close(lock);
    return;
  }
  lock_ = lock;
}

void SleepInhibitor::Release() {
  if (lock_ >= 0) {
    close(lock_);
    lock_ = -1;
  }
}

}  // namespace kr29
