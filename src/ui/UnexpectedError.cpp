/*
 * Shows unexpected-error messages on the window thread, through the installed handler or else the
 * desktop's error box over the active window. RunOnWindowThread runs a call at once on the
 * application's thread, queues it there from other threads, and drops it when no application
 * exists.
 */
#include "ui/UnexpectedError.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include "ui/Desktop.h"
#include "ui/QueuedCall.h"

namespace lorvant {
namespace {

TUnexpectedErrorHandler& Handler() {
  static TUnexpectedErrorHandler handler;
  return handler;
}

void Show(const std::string& message) {
  if (Handler()) {
    Handler()(message);
  } else {
    Desktop().ShowError(QApplication::activeWindow(), message);
  }
}

}  // namespace

void SetUnexpectedErrorHandler(TUnexpectedErrorHandler handler) { Handler() = std::move(handler); }

void ReportUnexpectedError(const std::string& message) {
  RunOnWindowThread([message] { Show(message); });
}

void RunOnWindowThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    fn();
  } else {
    QueueCall(app, std::move(fn));
  }
}

}  // namespace lorvant
