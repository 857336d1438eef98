/*
 * Keeps a run's progress as one Display snapshot under mutex_ and shows it on four Qt controls.
 * SetTotal, Progress, Finish, Clear, SetNotify and SetMessage change the snapshot under the lock.
 * All but SetTotal then call Publish, which applies the snapshot directly on the bar's thread or
 * else queues one Apply there. update_queued_ keeps at most one such Apply waiting. Apply copies
 * the snapshot under the lock and writes the controls outside it, scaling 64-bit counts into the
 * control's int range. Bind must come first, because Publish does nothing while bar_ is null.
 */
#include "ui/GUIProgressMonitor.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <climits>
#include <cstdio>

#include "os/Env.h"
#include "os/TimeUtil.h"
#include "ui/QueuedCall.h"

namespace lorvant {

// Divides through double so counts far beyond int range still give a whole percent, e.g. done 1
// and total 3 give "33 %". total must not be zero; ShowPercent is only reached when Total > 0.
std::string PercentText(int64_t done, int64_t total) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.0f %%",
                static_cast<double>(done) * 100.0 / static_cast<double>(total));
  return buf;
}

void TGUIProgressMonitor::Bind(QProgressBar* bar, QLabel* message, QLabel* notify,
                               QLabel* percent) {
  bar_ = bar;
  message_ = message;
  notify_ = notify;
  percent_ = percent;
  // The palette is copied, changed and set back, since palette() hands out a copy.
  QPalette palette = notify->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  notify->setPalette(palette);
  // Tooltips repeat the texts, set with them in Apply.
  UnitName = "records";
  // Clear empties the texts and publishes, so the controls start blank; the bar maximum survives
  // it.
  Clear();
}

void TGUIProgressMonitor::SetTotal(int64_t total) {
  MutexLock lock(&mutex_);
  // -1 marks an unknown total; the bar maximum then follows the position instead (see
  // SetBarPosition).
  TotalUnknown = total == -1;
  Total = total;
  display_.bar_max = TotalUnknown ? 0 : total;
}

void TGUIProgressMonitor::SetBarPosition(int64_t n) {
  // With an unknown total the maximum stays one past the position, so the bar is nearly full but
  // never ends early; e.g. n = 41 gives max 42.
  if (TotalUnknown) display_.bar_max = n + 1;
  // Clamped into 0..bar_max, e.g. with max 100, n = 150 shows 100 and n = -5 shows 0.
  display_.bar_pos = n < 0 ? 0 : (n > display_.bar_max ? display_.bar_max : n);
}

void TGUIProgressMonitor::ShowPercent(int64_t n) { display_.percent = PercentText(n, Total); }

void TGUIProgressMonitor::Progress(int64_t done) {
  // A Step of 0 would divide by zero in the modulo, so it becomes 1 and every call updates.
  if (Step == 0) Step = 1;
  // Only every Step-th count is shown, so a fast run does not publish for each record.
  if (done % Step != 0) return;
  {
    MutexLock lock(&mutex_);
    SetBarPosition(done);
    std::string total_text;
    if (Total <= 0) {
      // Without a positive total no percent is set and the message reads e.g. "500 records / > 500
      // records".
      total_text = "> " + std::to_string(done);
    } else {
      ShowPercent(done);
      total_text = std::to_string(Total);
    }
    const double elapsed = static_cast<double>(Env::Default()->MonotonicMs()) - StartTime;
    const double remaining = EstimateRemaining(done, Total, elapsed);
    display_.message = std::to_string(done) + " " + UnitName + " / " + total_text + " " + UnitName +
                       "    Elapsed: " + FormatElapsed(false, elapsed) +
                       "    Remaining: " + FormatElapsed(false, remaining < 0 ? 0 : remaining);
  }
  // Called outside the lock, because Publish and Apply take mutex_ themselves.
  Publish();
}

void TGUIProgressMonitor::Finish(int64_t done) {
  {
    MutexLock lock(&mutex_);
    SetBarPosition(done);
    // For an unknown total the final count becomes the maximum, so the bar ends full.
    if (TotalUnknown) display_.bar_max = done;
    if (Total > 0) ShowPercent(done);
  }
  Publish();
}

void TGUIProgressMonitor::Clear() {
  {
    MutexLock lock(&mutex_);
    // bar_max is kept across the reset, so a total given by SetTotal survives Clear.
    const int64_t max = display_.bar_max;
    display_ = Display();
    display_.bar_max = max;
  }
  Publish();
}

void TGUIProgressMonitor::SetNotify(const std::string& text) {
  {
    MutexLock lock(&mutex_);
    display_.notify = text;
  }
  Publish();
}

void TGUIProgressMonitor::SetMessage(const std::string& text) {
  {
    MutexLock lock(&mutex_);
    display_.message = text;
  }
  Publish();
}

int64_t TGUIProgressMonitor::BarMaximum() const {
  MutexLock lock(&mutex_);
  return display_.bar_max;
}

int64_t TGUIProgressMonitor::BarPosition() const {
  MutexLock lock(&mutex_);
  return display_.bar_pos;
}

void TGUIProgressMonitor::Publish() {
  // Before Bind, or once the bar is destroyed and the QPointer reads null, nothing is shown.
  if (!bar_) return;
  // On the bar's own thread the controls can be written at once.
  if (QThread::currentThread() == bar_->thread()) {
    Apply();
    return;
  }
  {
    MutexLock lock(&mutex_);
    if (update_queued_) return;  // the queued update will show this state too
    update_queued_ = true;
  }
  QueueCall(bar_, [this] { Apply(); });
}

void TGUIProgressMonitor::Apply() {
  Display d;
  {
    MutexLock lock(&mutex_);
    // The flag is cleared before the copy, so a change made after the copy queues a new Apply
    // instead of being lost.
    update_queued_ = false;
    d = display_;
  }
  if (!bar_ || !message_ || !notify_ || !percent_) return;
  // The control holds int; larger counts are shown in proportion.
  int64_t max = d.bar_max, pos = d.bar_pos;
  if (max > INT_MAX) {
    // e.g. max 5,000,000,000: scale is 5001, max becomes 999,800 and pos shrinks by the same
    // factor, so the filled share stays.
    const int64_t scale = max / 1000000 + 1;
    max /= scale;
    pos /= scale;
  }
  // A range of 0..0 would make the control an endless busy bar.
  bar_->setRange(0, max > 0 ? static_cast<int>(max) : 1);
  bar_->setValue(static_cast<int>(pos));
  const QString message = QString::fromStdString(d.message);
  const QString notify = QString::fromStdString(d.notify);
  message_->setText(message);
  // The tooltip repeats the text, so a line cut off by the window width can still be read.
  message_->setToolTip(message);
  notify_->setText(notify);
  notify_->setToolTip(notify);
  percent_->setText(QString::fromStdString(d.percent));
}

}  // namespace lorvant
