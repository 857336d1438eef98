#include "ui/SplitRun.h"

#include <QMetaObject>
#include <exception>

#include "engine/SessionExecutor.h"

namespace lorvant {

TSplitRun::~TSplitRun() {
  if (running_) executor_->Stop();
  worker_.Stop();
}

bool TSplitRun::Start(TSessionExecutor* executor) {
  if (running_) return false;
  executor_ = executor;
  executor_->ResetStop();
  running_ = true;
  worker_.Post([this, executor] {
    bool ok = false;
    QString error;
    try {
      ok = executor->Execute();
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
      if (error.isEmpty()) error = "Unknown error";
    }
    // Delivered on the window's thread after every update the run queued;
    // the destructor stops the worker first, so this object is still there.
    QMetaObject::invokeMethod(
        this,
        [this, ok, error] {
          // The run's last steps are ordered before what the window does
          // next, as a join would order them.
          worker_.Drain();
          running_ = false;
          emit finished(ok, error);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void TSplitRun::Stop() {
  if (running_) executor_->Stop();
}

}  // namespace lorvant
