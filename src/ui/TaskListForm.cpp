/*
 * Shows the scheduler's task list and runs every scheduler call off the window's thread. RunJob
 * sets the busy state, posts the work to jobs_, and then rereads the rows there. It queues
 * JobEnded back to the window, which shows the rows, reports errors and clears busy_. The first
 * job, started by the constructor, connects; if that fails, JobEnded closes the window. A watcher
 * on the store's folder asks for reloads through a short single-shot timer. These reloads are
 * deferred while a job runs or while any ReloadHold lives. WaitIdle spins a local event loop until
 * the current job has ended.
 */
#include "ui/TaskListForm.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "schedcore/TaskStore.h"
#include "ui/Desktop.h"
#include "ui/Mnemonics.h"
#include "ui/NewTaskWizard.h"
#include "ui/QueuedCall.h"
#include "ui/TaskPropsDlg.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {
namespace {

// Column 0 keeps the task name under this role, read back by RowTask and SelectedNames.
constexpr int kNameRole = Qt::UserRole + 1;

// The hint is split at '|': "Run|Runs the task immediately" gives the tooltip "Run" and the status
// tip "Runs the task immediately". A hint without '|' gets an empty status tip.
QAction* MakeAction(QWidget* parent, const char* caption, const char* category, const char* hint,
                    const char* theme_icon, QStyle::StandardPixmap standard) {
  // The icon theme's image, else the style's own.
  QIcon icon = QIcon::fromTheme(theme_icon, parent->style()->standardIcon(standard));
  auto* action = new QAction(icon, caption, parent);
  const QString text(hint);
  action->setToolTip(text.section('|', 0, 0));
  action->setStatusTip(text.section('|', 1));
  action->setProperty("category", category);
  return action;
}

}  // namespace

TTaskListForm::TTaskListForm(QWidget* parent, const std::string& store_folder,
                             bool first_generation)
    : QDialog(parent), Scheduler(store_folder), store_folder_(store_folder) {
  setWindowTitle("Task Scheduler");
  Scheduler.AutoRefresh = false;
  Scheduler.Duplicate = tdError;
  Scheduler.UseTaskScheduler1Only = first_generation;
  // Only the watched folder falls back to the default; Scheduler keeps the folder as it was
  // passed.
  if (store_folder_.empty()) store_folder_ = TaskStore::DefaultFolder();
  BuildActions();
  BuildLayout();
  AssignMnemonics(this);
  watcher_ = new QFileSystemWatcher(this);
  reload_timer_ = new QTimer(this);
  reload_timer_->setSingleShot(true);
  // Each directoryChanged restarts the timer, so changes less than 150 ms apart give one reload,
  // 150 ms after the last of them.
  reload_timer_->setInterval(150);
  // A run ending or a task saved elsewhere changes the store's folder;
  // the reload waits for the burst of writes to settle.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, reload_timer_,
          qOverload<>(&QTimer::start));
  connect(reload_timer_, &QTimer::timeout, this, &TTaskListForm::StoreChanged);
  // Starting cron may take seconds: the window is there meanwhile.
  RunJob(
      "Connecting to the task scheduler\u2026", [this] { Scheduler.SetActive(true); }, "");
}

TTaskListForm::~TTaskListForm() = default;

// If the connection job has already failed, the window is never shown. While that job is still
// running it opens, and JobEnded closes it on failure.
int TTaskListForm::exec() {
  if (!connected_ && !busy_) return Rejected;
  return QDialog::exec();
}

// Covers the close box, Esc and acClose alike. A close asked for during a job is only remembered,
// and JobEnded closes the window after the job.
void TTaskListForm::done(int result) {
  if (busy_) {
    close_pending_ = true;
    sbStatus->showMessage("The window closes when this change has ended.");
    return;
  }
  QDialog::done(result);
}

// Returns at once when idle. Otherwise the queued JobEnded runs inside this loop and its jobEnded
// signal ends it, so the caller sees the job's results.
void TTaskListForm::WaitIdle() {
  if (!busy_) return;
  QEventLoop loop;
  connect(this, &TTaskListForm::jobEnded, &loop, &QEventLoop::quit);
  loop.exec();
}

void TTaskListForm::RunJob(const QString& busy, std::function<void()> work, const QString& done,
                           bool quiet) {
  // The busy state is set on the window's thread before the post, so every action is off before
  // the work can start.
  busy_ = true;
  lblBusy->setText(busy);
  lblBusy->setVisible(!busy.isEmpty());
  ListView->setCursor(Qt::BusyCursor);
  UpdateActions();
  jobs_.Post([this, work = std::move(work), done, quiet] {
    std::string error;
    try {
      // A null work only reloads the list, as the watcher's and Refresh's jobs do.
      if (work) work();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Reloaded after a failure too: part of a change may have been made.
    const bool connected = Scheduler.GetActive();
    std::vector<TaskRow> rows;
    bool listed = false;
    if (connected) {
      try {
        rows = ReadRows();
        listed = true;
      } catch (const std::exception& e) {
        // A listing error is reported only when the work itself succeeded: the first error is
        // kept.
        if (error.empty()) error = e.what();
      }
    }
    // Rows and results are moved into the call that runs on the window's thread; widgets are
    // touched only there.
    QueueCall(this, [this, error, connected, listed, rows = std::move(rows), done, quiet] {
      JobEnded(error, connected, listed, rows, done, quiet);
    });
  });
}

void TTaskListForm::JobEnded(const std::string& error, bool connected, bool listed,
                             const std::vector<TaskRow>& rows, const QString& done, bool quiet) {
  busy_ = false;
  lblBusy->hide();
  ListView->unsetCursor();
  last_error_ = error;
  if (!connected) {
    // No service, no window: the error goes over the window it came from.
    connected_ = false;
    close_pending_ = false;
    // The pending close is cleared because the window is closing anyway.
    QDialog::done(Rejected);
    QWidget* over = parentWidget() != nullptr ? parentWidget() : this;
    Desktop().ShowError(over, error.empty() ? "Task Scheduler service is not running." : error);
    emit jobEnded();
    return;
  }
  connected_ = true;
  if (listed) ShowRows(rows);
  UpdateActions();
  // Quiet jobs (the watcher's reloads) put their error in the status bar rather than a message
  // box. A done text is shown for 5 seconds.
  if (!error.empty() && quiet) {
    sbStatus->showMessage(QString::fromStdString(error));
  } else if (!error.empty()) {
    Desktop().ShowError(this, error);
  } else if (!done.isEmpty()) {
    sbStatus->showMessage(done, 5000);
  }
  emit jobEnded();
  // A pending close wins over a deferred reload, and a reload also waits while any hold is alive.
  if (close_pending_) {
    close_pending_ = false;
    QDialog::done(Rejected);
  } else if (reload_deferred_ && holds_ == 0) {
    reload_timer_->start();
  }
}

TTaskListForm::ReloadHold::~ReloadHold() {
  // When the last hold goes and a change came in meanwhile, the reload starts through the timer,
  // 150 ms later.
  if (--form_->holds_ == 0 && form_->reload_deferred_) form_->reload_timer_->start();
}

void TTaskListForm::StoreChanged() {
  // A change seen during a job or a hold only marks the reload as deferred; JobEnded or the last
  // hold starts it later.
  if (holds_ > 0 || busy_) {
    reload_deferred_ = true;
    return;
  }
  reload_deferred_ = false;
  // Without a connection the change is dropped, and the flag is cleared with it.
  if (connected_) RunJob("", nullptr, "", true);
}

void TTaskListForm::BuildActions() {
  acRefresh = MakeAction(this, "Refresh", "View", "Refresh|Refreshes the task list", "view-refresh",
                         QStyle::SP_BrowserReload);
  acRefresh->setObjectName("acRefresh");
  acProperties = MakeAction(this, "Properties", "File", "Properties|Displays Properties Dialog",
                            "document-properties", QStyle::SP_FileDialogDetailedView);
  acProperties->setObjectName("acProperties");
  acNew = MakeAction(this, "New Task", "File", "New|Creates a new task", "document-new",
                     QStyle::SP_FileIcon);
  acNew->setObjectName("acNew");
  acRun = MakeAction(this, "Run", "File", "Run|Runs the task immediately", "system-run",
                     QStyle::SP_MediaPlay);
  acRun->setObjectName("acRun");
  acDelete = MakeAction(this, "Delete", "File", "Delete|Deletes the seleceted task(s)",
                        "edit-delete", QStyle::SP_TrashIcon);
  acDelete->setObjectName("acDelete");
  acClose = MakeAction(this, "Close", "File", "Close|Closes the application", "window-close",
                       QStyle::SP_DialogCloseButton);
  acClose->setObjectName("acClose");
  acRefresh->setShortcut(QKeySequence::Refresh);
  acProperties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  acNew->setShortcut(QKeySequence::New);
  acDelete->setShortcut(QKeySequence::Delete);
  acClose->setShortcut(QKeySequence::Close);
  // Added to the dialog itself with WindowShortcut, so the shortcuts work wherever the focus is in
  // the window.
  for (QAction* a : {acRefresh, acProperties, acNew, acRun, acDelete, acClose}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  connect(acRefresh, &QAction::triggered, this, &TTaskListForm::acRefreshExecute);
  connect(acProperties, &QAction::triggered, this, &TTaskListForm::acPropertiesExecute);
  connect(acNew, &QAction::triggered, this, &TTaskListForm::acNewExecute);
  connect(acRun, &QAction::triggered, this, &TTaskListForm::acRunExecute);
  connect(acDelete, &QAction::triggered, this, &TTaskListForm::acDeleteExecute);
  connect(acClose, &QAction::triggered, this, &TTaskListForm::acCloseExecute);

  // popSelected serves a selection and popView an empty one, as chosen in ShowPopup.
  popSelected = new QMenu(this);
  popSelected->setObjectName("popSelected");
  popSelected->addAction(acRun);
  popSelected->addSeparator();
  popSelected->addAction(acDelete);
  popSelected->addAction(acProperties);
  popView = new QMenu(this);
  popView->setObjectName("popView");
  popView->addAction(acNew);
  popView->addSeparator();
  popView->addAction(acRefresh);
}

void TTaskListForm::BuildLayout() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  ToolBar->setIconSize(QSize(24, 24));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar->addAction(acNew);
  ToolBar->addSeparator();
  ToolBar->addAction(acRun);
  ToolBar->addSeparator();
  ToolBar->addAction(acDelete);
  ToolBar->addAction(acProperties);
  ToolBar->addSeparator();
  ToolBar->addAction(acRefresh);

  pnlTarget = new QLabel(this);
  pnlTarget->setObjectName("pnlTarget");
  pnlTarget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pnlTarget->setFrameShape(QFrame::StyledPanel);
  pnlTarget->setMargin(2);

  ListView = new QTreeWidget(this);
  ListView->setObjectName("ListView");
  ListView->setAccessibleName("Scheduled tasks");
  ListView->setRootIsDecorated(false);
  ListView->setUniformRowHeights(true);
  ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView->setAllColumnsShowFocus(true);
  ListView->setIconSize(QSize(16, 16));
  ListView->setHeaderLabels(
      {"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator"});
  // The run-time columns are wide enough for a date and time in the
  // user's formats.
  const int time_width = ListView->fontMetrics().horizontalAdvance(
                             ListDateTimeText(EncodeDateTime({2026, 12, 28, 22, 58, 58, 0}))) +
                         16;
  // With both time columns at 123 the widths total 764, and the window opens max(768, 772) = 772
  // wide.
  const int widths[] = {148, 200, std::max(123, time_width), std::max(123, time_width), 80, 90};
  int total = 0;
  for (int i = 0; i < 6; ++i) {
    ListView->setColumnWidth(i, widths[i]);
    total += widths[i];
  }
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView, &QWidget::customContextMenuRequested, this, &TTaskListForm::ShowPopup);
  connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TTaskListForm::UpdateActions);
  // Double-click or Enter opens Properties only when exactly one row is selected and no job runs.
  // UpdateActions runs first so that state is current.
  connect(ListView, &QTreeWidget::itemActivated, this, [this] {
    UpdateActions();
    if (acProperties->isEnabled()) acProperties->trigger();
  });

  sbStatus = new QStatusBar(this);
  sbStatus->setObjectName("sbStatus");
  sbStatus->setSizeGripEnabled(true);
  lblBusy = new QLabel(sbStatus);
  lblBusy->setObjectName("lblBusy");
  lblBusy->hide();
  sbStatus->addPermanentWidget(lblBusy);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(pnlTarget);
  layout->addWidget(ListView, 1);
  layout->addWidget(sbStatus);
  resize(std::max(768, total + 8), 516);
  setSizeGripEnabled(false);
  ListView->setFocus();
}

bool TTaskListForm::event(QEvent* e) {
  // A dialog has no status bar of its own: the hints of the control under
  // the pointer go to ours.
  if (e->type() == QEvent::StatusTip) {
    sbStatus->showMessage(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QDialog::event(e);
}

// Only std::exception is caught: its message goes to an error box and false is returned.
bool TTaskListForm::Guarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    Desktop().ShowError(this, e.what());
    return false;
  }
}

void TTaskListForm::WatchStore() {
  if (store_folder_.empty()) return;
  const QString folder = QString::fromStdString(store_folder_);
  // addPath fails on a folder that does not exist yet, so this runs again after each listing. The
  // contains check keeps the folder from being added twice.
  if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
}

TTaskItem* TTaskListForm::RowTask(QTreeWidgetItem* row) {
  if (row == nullptr) return nullptr;
  // Looks the task up by the name in the row's role; nullptr when there is no row.
  return Scheduler.ActivateTask(row->data(0, kNameRole).toString().toStdString());
}

void TTaskListForm::TaskSchedulerRefresh() {
  if (busy_) {
    // During a job the refresh is only remembered; JobEnded starts it through the timer once no
    // hold remains.
    reload_deferred_ = true;
    return;
  }
  RunJob("Loading the tasks\u2026", nullptr, "");
}

// Runs on the worker thread. Each item is activated only while its fields are read.
std::vector<TTaskListForm::TaskRow> TTaskListForm::ReadRows() {
  Scheduler.Refresh();
  std::vector<TaskRow> rows;
  for (int i = 0; i < Scheduler.Count(); ++i) {
    TTaskItem* item = Scheduler.Items(i);
    ScopedActivation active(item);
    rows.push_back({item->Name(), item->GetApplicationName(), item->GetTriggerString(),
                    item->GetNextRunTime(), item->GetMostRecentRunTime(), item->GetStatus(),
                    item->GetCreator()});
  }
  return rows;
}

// Selection and current row are carried across clear() by name. Rows that vanished drop out, and
// NoUpdate keeps restoring the current row from changing the selection.
void TTaskListForm::ShowRows(const std::vector<TaskRow>& rows) {
  std::set<QString> selected;
  for (QTreeWidgetItem* row : ListView->selectedItems()) selected.insert(row->text(0));
  const QString current = ListView->currentItem() ? ListView->currentItem()->text(0) : QString();
  ListView->clear();
  for (const TaskRow& task : rows) {
    auto* row = new QTreeWidgetItem(ListView);
    const QString name = QString::fromStdString(task.name);
    row->setText(0, name);
    row->setData(0, kNameRole, name);
    FillRow(row, task);
    if (selected.count(name) != 0) row->setSelected(true);
    if (name == current) ListView->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  }
  pnlTarget->setText(
      QString::asprintf(" Scheduled tasks on %s", Scheduler.GetTargetComputer().c_str()));
  WatchStore();
}

void TTaskListForm::FillRow(QTreeWidgetItem* row, const TaskRow& task) {
  row->setIcon(0, FileIconByName(task.application));
  row->setText(1, QString::fromStdString(task.schedule));
  row->setToolTip(1, row->text(1));  // a long schedule is cut in its column
  row->setText(2, ListDateTimeText(task.next_run));
  row->setText(3, ListDateTimeText(task.last_run));
  row->setText(4, TaskStatusText(task.status));
  row->setText(5, QString::fromStdString(task.creator));
}

void TTaskListForm::UpdateActions() {
  // A running job counts as no selection, so every action is off. With 3 rows selected and no job,
  // Run and Delete are on and Properties is off.
  const int selected = busy_ ? 0 : static_cast<int>(ListView->selectedItems().size());
  acProperties->setEnabled(selected == 1);
  acRun->setEnabled(selected >= 1);
  acDelete->setEnabled(selected >= 1);
  acNew->setEnabled(!busy_ && connected_);
  acRefresh->setEnabled(!busy_ && connected_);
}

std::vector<std::string> TTaskListForm::SelectedNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView->topLevelItem(i);
    if (row->isSelected()) names.push_back(row->data(0, kNameRole).toString().toStdString());
  }
  return names;
}

void TTaskListForm::acRefreshExecute() { TaskSchedulerRefresh(); }

void TTaskListForm::acPropertiesExecute() {
  UpdateActions();
  if (!acProperties->isEnabled()) return;
  QTreeWidgetItem* row = ListView->selectedItems().first();
  // The hold keeps a watcher reload from rebuilding the list, and deleting row, while the
  // properties dialog is open.
  ReloadHold hold(this);
  TTaskItem* item = nullptr;
  bool ok = false;
  Guarded([&] {
    item = RowTask(row);
    if (item != nullptr) ok = EditTaskProperties(item, this);
  });
  if (!ok) {
    TaskSchedulerRefresh();  // it may have gone, or changed elsewhere
    return;
  }
  // Reached only when the edit was accepted without an exception; the save runs as a job.
  SaveTask(item);
}

// item must stay valid until the job runs Deactivate(true) on the worker.
void TTaskListForm::SaveTask(TTaskItem* item) {
  const QString name = QString::fromStdString(item->Name());
  RunJob(
      QString("Saving \u201c%1\u201d\u2026").arg(name), [item] { item->Deactivate(true); },
      QString("\u201c%1\u201d saved.").arg(name));
}

bool TTaskListForm::ScheduleApplication(const std::string& path) {
  WaitIdle();  // the connection, or a change still going on
  // False when there is no connection, when the wizard is cancelled or throws, or when the save
  // job reports an error.
  if (!connected_) return false;
  ReloadHold hold(this);
  TTaskItem* item = nullptr;
  bool made = false;
  Guarded([&] {
    // Before the list is shown (scheduling from the batch dialog) the
    // wizard stands over the window the user came from.
    QWidget* over = isVisible() || parentWidget() == nullptr ? this : parentWidget();
    made = RunNewTaskWizard(&Scheduler, &item, path, over);
  });
  if (!made) return false;
  const QString name = QString::fromStdString(item->Name());
  SaveTask(item);
  // Waiting lets the save job's reload put the new task's row in the list before it is looked up.
  WaitIdle();
  // last_error_ comes from the save job that was just waited for.
  if (!last_error_.empty()) return false;
  // The new task is where the keyboard goes next.
  const auto rows = ListView->findItems(name, Qt::MatchExactly, 0);
  if (!rows.isEmpty()) {
    ListView->setCurrentItem(rows.first(), 0, QItemSelectionModel::ClearAndSelect);
    ListView->scrollToItem(rows.first());
  }
  return true;
}

void TTaskListForm::acNewExecute() { ScheduleApplication(""); }

void TTaskListForm::acRunExecute() {
  // Names are read on the window's thread before the job. A task no longer found is skipped, and
  // an exception from Run ends the loop and becomes the job's error.
  const std::vector<std::string> names = SelectedNames();
  if (names.empty() || busy_) return;
  // First row first; the first that cannot start stops the rest.
  RunJob(
      names.size() == 1 ? "Starting the task\u2026" : "Starting the tasks\u2026",
      [this, names] {
        for (const std::string& name : names) {
          TTaskItem* item = Scheduler.ActivateTask(name);
          if (item == nullptr) continue;
          ScopedActivation active(item);
          item->Run();
        }
      },
      names.size() == 1 ? "The task was started." : "The tasks were started.");
}

void TTaskListForm::acDeleteExecute() {
  const std::vector<std::string> names = SelectedNames();
  // Refused during a job; the confirmation comes before anything is posted.
  if (names.empty() || busy_) return;
  if (!Desktop().AskYesNo(this, "Are you sure you want to delete the selected task(s)?", true)) {
    return;
  }
  // One rewrite of the crontab for them all; a task that could not be
  // deleted stays listed, as it stays with the service.
  RunJob(
      names.size() == 1 ? QString("Deleting the task\u2026")
                        : QString("Deleting %1 tasks\u2026").arg(names.size()),
      [this, names] { Scheduler.DeleteTasks(names); },
      names.size() == 1 ? QString("The task was deleted.")
                        : QString("%1 tasks were deleted.").arg(names.size()));
}

void TTaskListForm::acCloseExecute() { close(); }

void TTaskListForm::ShowPopup(const QPoint& pos) {
  // UpdateActions runs first so the menu's items match the current selection.
  UpdateActions();
  QMenu* menu = ListView->selectedItems().isEmpty() ? popView : popSelected;
  // The signal's pos is in viewport coordinates for a scroll area, so it is mapped from the
  // viewport.
  menu->popup(ListView->viewport()->mapToGlobal(pos));
}

}  // namespace lorvant
