#include "ui/SplitRun.h"

#include <exception>

#include "engine/SessionExecutor.h"
#include "ui/QueuedCall.h"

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
    QueueCall(this, [this, ok, error] {
      running_ = false;
      emit finished(ok, error);
    });
  });
  return true;
}

void TSplitRun::Stop() {
  if (running_) executor_->Stop();
}

}  // namespace lorvant
