// Labels: threads

#include "base/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lorvant {
namespace {

// Counts the tasks destroyed, run or not.
struct Tracked {
  explicit Tracked(std::atomic<int>* gone) : gone(gone) {}
  Tracked(Tracked&& other) noexcept : gone(std::exchange(other.gone, nullptr)) {}
  ~Tracked() {
    if (gone != nullptr) ++*gone;
  }
  std::atomic<int>* gone;
};

// A task held until the test opens the gate, which says when it started.
struct Gate {
  std::promise<void> started;
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  TSerialWorker::Task Task() {
    return [this] {
      started.set_value();
      opened.wait();
    };
  }
};

TEST(SerialWorkerTest, RunsTasksOneAtATimeInOrderOnOneOtherThread) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  {
    TSerialWorker worker(4);
    for (int i = 0; i < 100; ++i) {
      worker.Post([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
    worker.Drain();
    ASSERT_EQ(order.size(), 100u);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  for (const std::thread::id& id : threads) EXPECT_EQ(id, threads.front());
}

// Move-only work (buffers, open files) travels with its task.
TEST(SerialWorkerTest, TakesTasksThatOwnWhatTheyNeed) {
  TSerialWorker worker(1);
  auto value = std::make_unique<int>(7);
  int seen = 0;
  worker.Post([&seen, value = std::move(value)] { seen = *value; });
  worker.Drain();
  EXPECT_EQ(seen, 7);
}

// The queue holds `capacity` tasks: TryPost refuses past that, and Post
// returns only once the thread has taken a task from the queue.
TEST(SerialWorkerTest, TheQueueIsBounded) {
  TSerialWorker worker(2);
  Gate gate;
  worker.Post(gate.Task());
  gate.started.get_future().wait();
  std::atomic<int> ran{0};
  for (int i = 0; i < 2; ++i) worker.Post([&] { ++ran; });
  TSerialWorker::Task extra([&] { ran += 100; });
  EXPECT_FALSE(worker.TryPost(extra));
  extra();  // refused, it is still the caller's
  EXPECT_EQ(ran, 100);

  std::atomic<int> ran_when_posted{-1};
  std::thread poster([&] {
    worker.Post([&] { ++ran; });
    ran_when_posted = ran.load();
  });
  gate.open.set_value();
  poster.join();
  // Room came only when the first queued task left the queue to run.
  EXPECT_GE(ran_when_posted, 100);
  worker.Drain();
  EXPECT_EQ(ran, 103);
}

// Drain hands the first exception a task let out to the caller once; the
// tasks after it still ran.
TEST(SerialWorkerTest, DrainRethrowsTheFirstFailureAndTheRestRun) {
  TSerialWorker worker(8);
  int ran = 0;
  worker.Post([] { throw std::runtime_error("first"); });
  worker.Post([] { throw std::runtime_error("second"); });
  worker.Post([&] { ++ran; });
  try {
    worker.Drain();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(ran, 1);
  EXPECT_NO_THROW(worker.Drain());
}

// Stop lets the running task end, destroys those queued unrun and refuses
// later work; so does the destructor.
TEST(SerialWorkerTest, StopEndsTheRunningTaskAndDropsTheQueue) {
  for (const bool by_destructor : {false, true}) {
    SCOPED_TRACE(by_destructor ? "destructor" : "Stop");
    std::atomic<int> gone{0};
    std::atomic<int> ran{0};
    std::atomic<bool> first_finished{false};
    Gate gate;
    {
      auto worker = std::make_unique<TSerialWorker>(4);
      worker->Post([&, task = gate.Task()]() mutable {
        task();
        first_finished = true;
      });
      gate.started.get_future().wait();
      for (int i = 0; i < 3; ++i) {
        worker->Post([&, tracked = Tracked(&gone)] { ++ran; });
      }
      // The running task ends once the queued ones are gone.
      std::thread opener([&] {
        while (gone < 3) std::this_thread::yield();
        gate.open.set_value();
      });
      if (by_destructor) {
        worker.reset();
      } else {
        worker->Stop();
        EXPECT_FALSE(worker->Post([&, tracked = Tracked(&gone)] { ++ran; }));
      }
      EXPECT_TRUE(first_finished);
      opener.join();
    }
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(gone, by_destructor ? 3 : 4);
  }
}

}  // namespace
}  // namespace lorvant
