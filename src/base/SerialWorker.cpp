#include "base/SerialWorker.h"

namespace lorvant {

TSerialWorker::TSerialWorker(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

TSerialWorker::~TSerialWorker() { Stop(); }

bool TSerialWorker::Post(Task task) {
  MutexLock lock(&mutex_);
  while (!stopped_ && queue_.size() >= capacity_) changed_.Wait(&mutex_);
  if (stopped_) return false;  // task goes after the lock: it may close files
  queue_.push_back(std::move(task));
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  work_.Signal();
  return true;
}

bool TSerialWorker::TryPost(Task& task) {
  MutexLock lock(&mutex_);
  if (stopped_ || queue_.size() >= capacity_) return false;
  queue_.push_back(std::move(task));
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  work_.Signal();
  return true;
}

void TSerialWorker::Drain() {
  std::exception_ptr error;
  {
    MutexLock lock(&mutex_);
    while (!queue_.empty() || running_) changed_.Wait(&mutex_);
    error.swap(error_);
  }
  if (error) std::rethrow_exception(error);
}

void TSerialWorker::Stop() {
  std::deque<Task> dropped;
  std::thread thread;
  {
    MutexLock lock(&mutex_);
    stopped_ = true;
    dropped.swap(queue_);
    thread.swap(thread_);
    work_.Signal();
    changed_.SignalAll();  // posters waiting for room give up, drains end
  }
  dropped.clear();  // outside the lock: a task may close files as it goes
  if (thread.joinable()) thread.join();
}

void TSerialWorker::Loop() {
  for (;;) {
    Task task;
    {
      MutexLock lock(&mutex_);
      while (!stopped_ && queue_.empty()) work_.Wait(&mutex_);
      if (stopped_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      changed_.SignalAll();  // room for a poster
    }
    std::exception_ptr error;
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
    task = Task();  // what it owned goes before the next task starts
    MutexLock lock(&mutex_);
    running_ = false;
    if (error && !error_) error_ = std::move(error);
    changed_.SignalAll();
  }
}

}  // namespace lorvant
