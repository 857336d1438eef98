// "Task Scheduler": the list of the user's scheduled tasks with their
// schedule, next and last run time, status and creator, and the commands
// to create (the wizard), edit (the properties dialog), run, delete and
// reload them. The list follows the task store: a run that ends, a task
// written elsewhere, shows without a click. Whatever may wait on cron or
// the store's lock (connecting, loading, saving, running, deleting) runs
// on a worker of the window's own, one change at a time, while the window
// answers and shows that it is busy.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "base/SerialWorker.h"
#include "taskscheduler/TaskScheduler.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace lorvant {

class TTaskListForm : public QDialog {
  Q_OBJECT

 public:
  // Starts connecting to the service (store_folder "" is the user's own)
  // and filling the list. When the service cannot be reached the window
  // closes and its error is shown over the parent (Connected() false).
  explicit TTaskListForm(QWidget* parent = nullptr, const std::string& store_folder = "",
                         bool first_generation = false);
  // Waits for a change in progress to end.
  ~TTaskListForm() override;

  // Not shown when connecting failed.
  int exec() override;
  // Closing waits for a change in progress: the window closes when it ends.
  void done(int result) override;

  // Reloads the list from the service; the selection is kept by name.
  void TaskSchedulerRefresh();
  // Runs the new-task wizard with path as the program and saves the task.
  // Returns whether a task was made and saved (a failure has been shown).
  bool ScheduleApplication(const std::string& path);
  // Enables the commands that fit the selection; none while busy.
  void UpdateActions();
  // True while a change or a reload is in progress.
  bool Busy() const { return busy_; }
  // False until connected, and for good when connecting failed.
  bool Connected() const { return connected_; }
  // Answers events until the work in progress has ended.
  void WaitIdle();
  // The task a row shows (nullptr when it is gone from the service).
  TTaskItem* RowTask(QTreeWidgetItem* row);

  // Keeps the list from following the store while a window works on one
  // of the scheduler's items (a reload frees them); a change seen
  // meanwhile reloads the list when the last hold goes.
  class ReloadHold {
   public:
    explicit ReloadHold(TTaskListForm* form) : form_(form) { ++form_->holds_; }
    ~ReloadHold();
    ReloadHold(const ReloadHold&) = delete;
    ReloadHold& operator=(const ReloadHold&) = delete;

   private:
    TTaskListForm* form_;
  };

  TTaskScheduler Scheduler;

 public slots:
  void acRefreshExecute();
  void acPropertiesExecute();
  void acNewExecute();
  void acRunExecute();
  void acDeleteExecute();
  void acCloseExecute();

 signals:
  // A change or reload ended, its outcome shown.
  void jobEnded();

 protected:
  bool event(QEvent* e) override;

 private:
  // The widgets, named by what they hold (their object names too).
  QToolBar* ToolBar;
  QLabel* pnlTarget;
  QTreeWidget* ListView;
  QStatusBar* sbStatus;
  QLabel* lblBusy;  // what the worker is doing, in the status bar
  QAction* acRefresh;
  QAction* acProperties;
  QAction* acNew;
  QAction* acRun;
  QAction* acDelete;
  QAction* acClose;
  QMenu* popSelected;
  QMenu* popView;

  // What a row shows of a task, read on the worker.
  struct TaskRow {
    std::string name;
    std::string application;
    std::string schedule;
    TDateTime next_run = 0;
    TDateTime last_run = 0;
    TTaskStatus status{};
    std::string creator;
  };
  // Runs work and then a reload on the worker; the commands wait meanwhile
  // and `busy` says why. When it ends, `done` goes to the status bar, or
  // the error to a message box (the status bar when quiet).
  void RunJob(const QString& busy, std::function<void()> work, const QString& done,
              bool quiet = false);
  // Saves the activated item on the worker (Deactivate(true)).
  void SaveTask(TTaskItem* item);
  // On the worker: the service's tasks as rows.
  std::vector<TaskRow> ReadRows();
  void ShowRows(const std::vector<TaskRow>& rows);
  void JobEnded(const std::string& error, bool connected, bool listed,
                const std::vector<TaskRow>& rows, const QString& done, bool quiet);
  // The selected tasks' names, in list order.
  std::vector<std::string> SelectedNames() const;
  void BuildActions();
  void BuildLayout();
  void FillRow(QTreeWidgetItem* row, const TaskRow& task);
  void ShowPopup(const QPoint& pos);
  // Runs fn and shows an error it raises in a message box; false then.
  bool Guarded(const std::function<void()>& fn);
  void WatchStore();
  // Reloads for a change of the store, unless a hold defers it.
  void StoreChanged();

  std::string store_folder_;
  QFileSystemWatcher* watcher_;
  QTimer* reload_timer_;
  int holds_ = 0;
  bool reload_deferred_ = false;
  bool busy_ = false;
  bool connected_ = false;
  bool close_pending_ = false;
  std::string last_error_;  // of the last job; "" when it succeeded
  QString target_;          // " Scheduled tasks on …"
  // Last: its thread ends, and the job it runs with it, before what the
  // jobs use goes.
  TSerialWorker jobs_{1};
};

}  // namespace lorvant
