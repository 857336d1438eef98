// A thread of its own that runs tasks one at a time, in the order they were
// posted, from a queue of bounded length: the one way work leaves the
// thread that asks for it. The thread starts with the first task and ends
// with the worker.
#pragma once

#include <concepts>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/Mutex.h"

namespace lorvant {

class TSerialWorker {
 public:
  // A callable run once; it may own what it needs (buffers, open files).
  class Task {
   public:
    Task() = default;
    template <std::invocable F>
    requires(!std::same_as<std::decay_t<F>, Task>) Task(F f)
        : run_(std::make_unique<Of<F>>(std::move(f))) {}  // NOLINT: implicit by design
    void operator()() { run_->Run(); }

   private:
    struct Base {
      virtual ~Base() = default;
      virtual void Run() = 0;
    };
    template <class F>
    struct Of final : Base {
      explicit Of(F f) : f(std::move(f)) {}
      void Run() override { f(); }
      F f;
    };
    std::unique_ptr<Base> run_;
  };

  // At most `capacity` tasks (at least 1) wait in the queue.
  explicit TSerialWorker(size_t capacity);
  // Stop.
  ~TSerialWorker();
  TSerialWorker(const TSerialWorker&) = delete;
  TSerialWorker& operator=(const TSerialWorker&) = delete;

  // Queues task, waiting while the queue is full. False, and the task is
  // destroyed unrun, once the worker is stopped.
  bool Post(Task task) EXCLUDES(mutex_);
  // Queues task unless the queue is full or the worker stopped; whether it
  // was queued (if not, task is left as it was).
  bool TryPost(Task& task) EXCLUDES(mutex_);
  // Waits until every task posted before has run. Rethrows the first
  // exception a task let out since the last Drain; the tasks after it ran
  // all the same. Never from a task.
  void Drain() EXCLUDES(mutex_);
  // Destroys the tasks not started yet, waits for the one running and ends
  // the thread; every Post after it is refused. An exception a task let
  // out and no Drain took is dropped. Never from a task.
  void Stop() EXCLUDES(mutex_);

 private:
  void Loop() EXCLUDES(mutex_);

  const size_t capacity_;
  Mutex mutex_;
  CondVar work_;     // a task was queued, or the worker stops
  CondVar changed_;  // a task left the queue or ended
  std::deque<Task> queue_ GUARDED_BY(mutex_);
  bool running_ GUARDED_BY(mutex_) = false;  // the thread is in a task
  bool stopped_ GUARDED_BY(mutex_) = false;
  std::exception_ptr error_ GUARDED_BY(mutex_);
  std::thread thread_ GUARDED_BY(mutex_);
};

}  // namespace lorvant
