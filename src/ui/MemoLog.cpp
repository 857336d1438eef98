/*
 * Lines are appended to pending_ under mutex_ from any thread. The first line after a flush makes
 * AddLine run Flush, either at once on the memo's thread or queued there. Flush takes every
 * pending line in one swap and appends each one.
 */
#include "ui/MemoLog.h"
#include "ui/QueuedCall.h"

#include <QThread>

namespace lorvant {

void TMemoLog::Clear() {
  {
    MutexLock lock(&mutex_);
    pending_.clear();
  }
  if (memo_) memo_->clear();
}

void TMemoLog::AddLine(const std::string& text) {
  {
    MutexLock lock(&mutex_);
    pending_.push_back(text);
    // A flush is already on its way and will take this line too.
    if (flush_queued_) return;
    flush_queued_ = true;
  }
  if (!memo_) return;
  if (QThread::currentThread() == memo_->thread()) {
    Flush();
  } else {
    QueueCall(memo_, [this] { Flush(); });
  }
}

void TMemoLog::Flush() {
  std::vector<std::string> lines;
  {
    MutexLock lock(&mutex_);
    // The swap empties pending_, so each line is shown once, and the widget is written after the
    // lock is released.
    lines.swap(pending_);
    flush_queued_ = false;
  }
  if (!memo_) return;
  for (const std::string& line : lines) {
    // A record's error text spans lines joined by CR LF.
    QString text = QString::fromStdString(line);
    text.replace("\r\n", "\n");
    memo_->appendPlainText(text);
  }
}

}  // namespace lorvant
