// Counts a source file's lines for the split window's label without
// blocking typing: one worker thread, the newest request wins (it replaces
// one still waiting and cancels the count in progress), and the count goes through the
// line-count cache, so the run that follows need not read the file again.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <string>

#include "base/Mutex.h"
#include "base/SerialWorker.h"

namespace lorvant {

class TLineCountWorker : public QObject {
  Q_OBJECT

 public:
  explicit TLineCountWorker(QObject* parent = nullptr);
  // Cancels a count in progress and waits for its thread.
  ~TLineCountWorker() override;

  // Counts file_name; the answer arrives as counted() with the request's
  // number, which is returned.
  uint64_t Request(const std::string& file_name);
  // Gives up the count in progress or waiting: its answer never comes.
  void Cancel();

 signals:
  // ok false: the file could not be read to its end.
  void counted(quint64 request, bool ok, qint64 lines);

 private:
  // On the worker's thread: counts file_name unless a newer request or
  // Cancel came since request id.
  void Count(const std::string& file_name, uint64_t id) EXCLUDES(mutex_);

  // Requests queued at most; those outdated end at once.
  static constexpr size_t kQueueLength = 16;

  Mutex mutex_;
  uint64_t latest_id_ GUARDED_BY(mutex_) = 0;  // the request whose answer is wanted
  std::atomic<bool> cancel_{false};            // a newer request or the end is waiting
  // Last: its thread ends before what the counts use goes.
  TSerialWorker worker_{kQueueLength};
};

}  // namespace lorvant
