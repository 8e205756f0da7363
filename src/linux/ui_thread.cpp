/*
 * Queues calls to a QObject living on the creating thread; the destructor calls Stop() while that
 * object still exists.
 */
#include "linux/ui_thread.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

namespace kr29 {

QtUiThread::~QtUiThread() {
  Stop();
}

bool QtUiThread::OnUiThread() const {
  return QThread::currentThread() == context_.thread();
}

void QtUiThread::Queue(std::function<void()> call) {
  QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

}  // namespace kr29
