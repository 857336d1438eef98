#include "ui/LineCountWorker.h"

#include "textio/FileLineCountCache.h"
#include "ui/QueuedCall.h"

namespace lorvant {

TLineCountWorker::TLineCountWorker(QObject* parent) : QObject(parent) {}

TLineCountWorker::~TLineCountWorker() {
  Cancel();
  worker_.Stop();
}

uint64_t TLineCountWorker::Request(const std::string& file_name) {
  uint64_t id;
  {
    MutexLock lock(&mutex_);
    id = ++latest_id_;
    cancel_ = true;
  }
  worker_.Post([this, file_name, id] { Count(file_name, id); });
  return id;
}

void TLineCountWorker::Cancel() {
  MutexLock lock(&mutex_);
  ++latest_id_;
  cancel_ = true;
}

void TLineCountWorker::Count(const std::string& file_name, uint64_t id) {
  {
    // Under the lock: a request after this point cancels this count.
    MutexLock lock(&mutex_);
    if (id != latest_id_) return;
    cancel_ = false;
  }
  int64_t lines = 0;
  const bool ok = TFileLineCountCache::TryGetLineCount(file_name, &lines, &cancel_);
  if (cancel_) return;  // given up: a newer request or Cancel is waiting
  // The destructor stops the worker before the object goes.
  QueueCall(this, [this, id, ok, lines] { emit counted(id, ok, lines); });
}

}  // namespace lorvant
