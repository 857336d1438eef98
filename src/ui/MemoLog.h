// The split window's log box as the run's output lines reach it: lines
// added on the run's thread are gathered and appended on the window's
// thread in one queued update at a time.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "engine/ProgressMonitor.h"

namespace lorvant {

class TMemoLog : public TLogMemo {
 public:
  explicit TMemoLog(QPlainTextEdit* memo) : memo_(memo) {}

  void Clear() override;
  void AddLine(const std::string& text) override;

 private:
  void Flush();

  Mutex mutex_;
  std::vector<std::string> pending_ GUARDED_BY(mutex_);
  bool flush_queued_ GUARDED_BY(mutex_) = false;
  QPointer<QPlainTextEdit> memo_;
};

}  // namespace lorvant
