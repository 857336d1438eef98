// Runs a function on the thread of a window (or any QObject) from its event
// loop: how a worker thread hands its results to the windows. Qt hands the
// call over under its own lock, which ThreadSanitizer cannot see in a Qt
// not built for it; the hand-over is declared to it here, so that the
// function's data is checked like any other.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

#include "base/ThreadAnnotations.h"

namespace lorvant {

namespace internal {
template <class F>
class HandedOver {
 public:
  explicit HandedOver(F f) : f_(std::move(f)) { HAPPENS_BEFORE(this); }
  HandedOver(HandedOver&& other) : f_(std::move(other.f_)) { HAPPENS_BEFORE(this); }
  HandedOver(const HandedOver&) = delete;
  HandedOver& operator=(const HandedOver&) = delete;
  // On whichever thread lets go of it last: the worker's, or the
  // receiver's (also when the receiver went first and it never ran).
  ~HandedOver() { HAPPENS_AFTER(this); }
  void operator()() {
    HAPPENS_AFTER(this);
    f_();
    HAPPENS_BEFORE(this);
  }

 private:
  F f_;
};
}  // namespace internal

// Queues f to run on receiver's thread; never when receiver is gone by then.
template <class F>
void QueueCall(QObject* receiver, F f) {
  QMetaObject::invokeMethod(receiver, internal::HandedOver<F>(std::move(f)), Qt::QueuedConnection);
}

}  // namespace lorvant
