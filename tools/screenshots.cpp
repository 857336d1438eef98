// Writes a PNG of each window and dialog into a folder, for the README and
// for looking at them as a user would. Run it under Xvfb (make screenshots).
// Everything it touches lives in a temporary home of its own.
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "base/RunMode.h"
#include "diagnostics/DebugHelper.h"
#include "diagnostics/UpdateCheck.h"
#include "log/Log.h"
#include "net/CurlHttpClient.h"
#include "os/Env.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedTime.h"
#include "schedcore/TaskStore.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/TaskMRUList.h"
#include "taskscheduler/TaskItem.h"
#include "ui/AboutBox.h"
#include "ui/BatchFileCreateDlg.h"
#include "ui/CaptureScreen.h"
#include "ui/ExceptionReportDlg.h"
#include "ui/FileNameEdit.h"
#include "ui/FileSplitForm.h"
#include "ui/GuiApplication.h"
#include "ui/HyperLink.h"
#include "ui/LogViewerForm.h"
#include "ui/MainForm.h"
#include "ui/NewTaskWizard.h"
#include "ui/NotifyUpdateDlg.h"
#include "ui/SessionSaveDlg.h"
#include "ui/TaskAccountDlg.h"
#include "ui/TaskListForm.h"
#include "ui/TaskPropsDlg.h"
#include "ui/VersionLabel.h"
#include "ui/WebBrowserForm.h"

namespace fs = std::filesystem;
using namespace lorvant;

namespace {

// Set once in main to an absolute folder, before any Shoot; every picture path is built from it.
std::string out_dir;

// A picker of a window by its object name.
template <class T>
T* Child(QWidget* window, const char* name) {
  // Returns nullptr when no descendant of type T has that object name; callers dereference the
  // result directly, so every name used below must exist in its window.
  return window->findChild<T*>(name);
}

// Shows, raises and activates the window, then grabs it into out_dir/name.png and prints the path;
// a picture that cannot be written ends the whole run with status 1.
void Shoot(QWidget* w, const std::string& name) {
  w->show();
  w->raise();
  w->activateWindow();
  // Twenty turns of the event loop let showing, layout and painting settle before the grab, since
  // nothing here waits for a paint signal.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  const std::string path = out_dir + "/" + name + ".png";
  if (!w->grab().save(QString::fromStdString(path))) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::printf("%s\n", path.c_str());
}

// Writes a header line and then `lines` rows whose fields derive only from the row number, so the
// same file comes out every run. For example, row 3 gets day field 3 % 28 + 1 = 4, customer 3,
// order 21 and amount 3.75; row 500 gets amount 0.
std::string MakeSource(const std::string& path, int lines) {
  // Binary mode keeps each "\n" as written.
  std::ofstream out(path, std::ios::binary);
  out << "id,date,customer,order,amount\n";
  for (int i = 1; i <= lines; ++i) {
    out << i << ",2026-12-" << (i % 28 + 1) << ",customer " << i % 977 << ",\"order "
        << i * 7 % 100003 << "\"," << (i % 500) * 1.25 << "\n";
  }
  return path;
}

// The system as it is, but with a cron daemon that runs, a session manager
// as on any desktop, and a clock that reads a fixed morning, so the
// pictures show the same times every day.
class ShotSchedSystem : public SchedSystem {
 public:
  // Forwards crontab, process, lock, user-lookup and program-search calls to real, which must
  // outlive this object. Cron state, user, host, runner path and network are fixed answers, so the
  // windows show the same values on any machine.
  explicit ShotSchedSystem(SchedSystem* real) : real_(real) {}
  bool IsCronRunning() override { return true; }
  bool StartCron() override { return true; }
  std::unique_ptr<CrontabAccess> Crontab(const std::string& user) override {
    return real_->Crontab(user);
  }
  ProcessResult RunProcess(const ProcessSpec& spec) override { return real_->RunProcess(spec); }
  // Nothing is started or stopped here, so no task process runs while the windows are shown, and
  // the pid argument is left untouched.
  void StartDetached(const std::vector<std::string>&, const UserAccount&, int64_t*) override {}
  bool ProcessAlive(int64_t pid) override { return real_->ProcessAlive(pid); }
  void StopGroup(int64_t, int64_t, bool) override {}
  int64_t CurrentPid() override { return real_->CurrentPid(); }
  bool TryLock(const std::string& name, UniqueFd* lock) override {
    return real_->TryLock(name, lock);
  }
  std::string FindProgram(const std::string& name) override { return real_->FindProgram(name); }
  std::string RunnerPath() override { return "/usr/bin/lorvant-runner"; }
  bool WaitLock(const std::string& name, int64_t ms, UniqueFd* lock) override {
    return real_->WaitLock(name, ms, lock);
  }
  // Returns at once, so nothing in the scheduler's code paths waits.
  void SleepSeconds(int64_t) override {}
  bool NetworkAvailable() override { return true; }
  bool LookupUser(const std::string& name, UserAccount* account) override {
    return real_->LookupUser(name, account);
  }
  // Reports a default-constructed Outcome without touching any file.
  Outcome ChangeOwner(const std::string&, const UserAccount&) override { return Outcome(); }
  std::string CurrentUserName() override { return "alex"; }
  bool IsRoot() override { return false; }
  std::string HostName() override { return "workstation"; }
  bool SessionEventsAvailable() override { return true; }
  std::string CurrentSessionId() override { return ""; }

  // Seconds since the epoch, read by ShotClock; it stays 0 until main sets it just before
  // installing the clock.
  int64_t now = 0;

 private:
  SchedSystem* real_;
};

// The system's wall clock reads the fixed morning too.
class ShotClock : public EnvWrapper {
 public:
  // Wraps the default Env, so every call other than WallClockNs passes through to it.
  explicit ShotClock(const ShotSchedSystem* sched) : EnvWrapper(Env::Default()), sched_(sched) {}
  // Reads sched_->now on each call, so a later change to now shows at once; 1000 seconds becomes
  // 1000000000000 ns, computed in int64_t.
  int64_t WallClockNs() override { return sched_->now * 1000000000; }

 private:
  const ShotSchedSystem* sched_;
};

// Makes a task through the wizard as a user would, taking a picture of
// each page when prefix is not empty.
void WizardTask(TTaskListForm* list, const std::string& program, const std::string& name, int entry,
                const std::function<void(TNewTaskWizard*)>& details, const std::string& prefix) {
  // The wizard works on list->Scheduler; each btnNext click moves one page, and the pages shot are
  // numbered by where they sit in the wizard.
  TNewTaskWizard w(&list->Scheduler);
  Child<QLineEdit>(&w, "edtApplicationName")->setText(QString::fromStdString(program));
  // Brings the wizard's buttons up to date with the program just entered, before the first picture
  // and the first Next click.
  w.UpdateButtons();
  if (!prefix.empty()) Shoot(&w, prefix + "1-custom-data");
  Child<QPushButton>(&w, "btnNext")->click();
  Child<QLineEdit>(&w, "edtTaskName")->setText(QString::fromStdString(name));
  Child<QComboBox>(&w, "cmbPerform")->setCurrentIndex(entry);
  if (!prefix.empty()) Shoot(&w, prefix + "2-task-name");
  Child<QPushButton>(&w, "btnNext")->click();
  // Only some entries of cmbPerform lead to the trigger-details page; for the others that step and
  // the details callback are skipped.
  if (Child<QStackedWidget>(&w, "stkPages")->currentWidget() ==
      Child<QWidget>(&w, "tsTriggerDetails")) {
    if (details) details(&w);
    if (!prefix.empty()) Shoot(&w, prefix + "3-trigger-details");
    Child<QPushButton>(&w, "btnNext")->click();
  }
  if (!prefix.empty()) Shoot(&w, prefix + "4-account-info");
  Child<QPushButton>(&w, "btnNext")->click();
  if (!prefix.empty()) Shoot(&w, prefix + "5-finish");
  // The task the wizard made is released through its item once the last page has been passed.
  w.Item()->Deactivate(true);
  w.hide();
}

// first selects the first-generation layouts and the "-gen1" suffix on every picture name. The
// three tasks made here are deleted at the end, so a second call starts from the same store and
// can make them again under the same names.
void ShootScheduler(const std::string& data, bool first) {
  const std::string gen = first ? "-gen1" : "";
  TTaskListForm list(nullptr, "", first);
  // The list's first load finishes before the hold is taken.
  list.WaitIdle();
  // The pictures hold the scheduler's items: the list reloads only when told.
  TTaskListForm::ReloadHold hold(&list);
  const std::string script = data + "/orders-2026.sh";
  // Only this first task passes a prefix, so its wizard pages are the only ones shot; the entry
  // indexes 1, 2 and 4 choose what each task performs.
  WizardTask(
      &list, script, "Orders split", 1,
      [](TNewTaskWizard* w) { Child<QTimeEdit>(w, "dailyTime")->setTime(QTime(2, 30)); },
      "task-wizard" + gen + "-");
  WizardTask(
      &list, script, "Weekly report", 2,
      [](TNewTaskWizard* w) {
        Child<QTimeEdit>(w, "weeklyTime")->setTime(QTime(7, 0));
        Child<QCheckBox>(w, "Monday")->setChecked(true);
        Child<QCheckBox>(w, "Thursday")->setChecked(true);
      },
      "");
  WizardTask(&list, data + "/clean-up.sh", "Clean up at start", 4, nullptr, "");
  TaskStore store(TaskStore::DefaultFolder());
  RunState state = store.LoadState("Orders split");
  // 3600 * 6 = 21600 seconds before NowSeconds(), with 0 as the result, so the list shows a
  // finished earlier run for this task.
  state.LastRunTime = NowSeconds() - 3600 * 6;
  state.LastResult = 0;
  store.SaveState("Orders split", state);
  // Because of the hold, the saved state appears only after this explicit refresh and the wait
  // that follows.
  list.TaskSchedulerRefresh();
  list.WaitIdle();
  // Selects the second row, so the list must hold at least two tasks by now.
  Child<QTreeWidget>(&list, "ListView")->topLevelItem(1)->setSelected(true);
  Shoot(&list, "task-list" + gen);

  // The item is activated for the property dialogs and deactivated with false once they are done.
  TTaskItem* item = list.Scheduler.ActivateTask("Orders split");
  item->Activate();
  {
    TPropsDlg props(
        item, first ? TPropsDlg::Layout::kFirstGeneration : TPropsDlg::Layout::kSecondGeneration);
    props.Load();
    // Tab names in page order, used only to name each tab's picture.
    const char* const tabs[] = {"task", "schedule", "settings", "custom"};
    for (int i = 0; i < Child<QTabWidget>(&props, "tabPages")->count(); ++i) {
      Child<QTabWidget>(&props, "tabPages")->setCurrentIndex(i);
      Shoot(&props, std::string("task-properties") + gen + "-" + tabs[i]);
    }
    props.hide();
  }
  // The schedule-pages layout is shot only for the first generation.
  if (first) {
    TPropsDlg pages(item, TPropsDlg::Layout::kSchedulePages);
    pages.Load();
    Shoot(&pages, "task-properties-gen1-edit-pages");
    pages.hide();
  }
  item->Deactivate(false);
  for (const char* name : {"Orders split", "Weekly report", "Clean up at start"}) {
    list.Scheduler.DeleteTask(name);
  }
}

}  // namespace

// Takes one argument, the output folder, which is created if needed; without it the usage is
// printed and the exit status is 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  out_dir = fs::absolute(argv[1]).string();
  fs::create_directories(out_dir);
  // mkdtemp replaces the XXXXXX in place and creates the folder; HOME and the XDG folders then
  // point inside it, so settings, data and documents written by the windows land there and are
  // removed at the end.
  char home_template[] = "/tmp/lorvant-shots-XXXXXX";
  const std::string home = mkdtemp(home_template);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  // The scheduler's windows write a crontab: never the user's own.
  setenv("LORVANT_CRONTAB", (home + "/crontab").c_str(), 1);
  // The scoped system stays installed for the rest of main, so every window below sees the fixed
  // answers.
  ShotSchedSystem sched(SchedSystem::Default());
  ScopedSchedSystem sched_scope(&sched);
  SetWindowedRun(true);

  TGuiApplication app(argc, argv);
  const std::string data = home + "/data";
  fs::create_directories(data);
  // Three million rows make counting and splitting last long enough for the progress bar to be
  // caught part way.
  const std::string source = MakeSource(data + "/orders-2026.csv", 3000000);
  // Saved and recent tasks, as after a few days of use.
  for (const char* name : {"orders-2026", "web-access", "sensor-readings"}) {
    // Only orders-2026 gets a source file, made above; the other two sessions just name theirs.
    TFileSplitSession s;
    s.SourceFile = data + "/" + name + ".csv";
    s.DestFolder = data + "/" + name + "_split";
    s.MaxLines = 10000;
    s.HeaderLines = 1;  // the column names start every piece
    s.SaveToFile(data + "/" + name + ".sft");
  }
  TTaskMRUList recent(RecentTaskListFile());
  // Each text holds a time, the .sft file and the source name, separated by '|'.
  for (const char* line : {"2026-12-09 17:42:10|", "2026-12-10 08:15:33|"}) {
    TTaskDesc desc;
    desc.FromText(std::string(line) + data + "/orders-2026.sft|orders-2026.csv");
    recent.Add(desc);
  }

  std::string screenshot;
  {
    TMainForm main_form(nullptr);
    Shoot(&main_form, "main-window");
    // The main window's capture is kept for the error-report dialog further down.
    screenshot = CaptureWindow(&main_form, ScreenshotPath());

    TFileSplitForm* split = main_form.SplitForm();
    split->LoadFromFile(data + "/orders-2026.sft");
    // exec returns once the lines are counted, so the split window is shot with its count filled
    // in.
    QObject::connect(split, &TFileSplitForm::linesCounted, &app, &QApplication::quit);
    app.exec();
    Shoot(split, "split-window");

    // During a run: shot when the bar passes a third.
    bool shot = false;
    // Fires once, when value * 3 first exceeds the maximum: with a maximum of 300, value 101 gives
    // 303 and triggers, while 100 does not; the stop then leads to runFinished, which ends the
    // second exec.
    QObject::connect(Child<QProgressBar>(split, "pbSave"), &QProgressBar::valueChanged,
                     [&](int value) {
                       if (!shot && value * 3 > Child<QProgressBar>(split, "pbSave")->maximum()) {
                         shot = true;
                         // After the update that moved the bar has set the texts too.
                         QTimer::singleShot(0, [split] {
                           Shoot(split, "split-window-running");
                           split->btnStopClick();
                         });
                       }
                     });
    QObject::connect(split, &TFileSplitForm::runFinished, &app, &QApplication::quit);
    split->btnSplitClick();
    app.exec();
    // Index 1 shows the log page, and index 0 goes back to the first page afterwards.
    Child<QTabWidget>(split, "pgcOutput")->setCurrentIndex(1);
    Shoot(split, "split-window-log");
    Child<QTabWidget>(split, "pgcOutput")->setCurrentIndex(0);
    // A file per customer: the options a key column replaces are off.
    Child<QLineEdit>(split, "edtSplitByColumn")->setText("customer");
    Child<TLinesSpinBox>(split, "seLinesCount")->setValue(0);
    Child<TLinesSpinBox>(split, "seHeaderLines")->setValue(1);
    Shoot(split, "split-window-by-column");
    Child<QLineEdit>(split, "edtSplitByColumn")->clear();
    split->hide();

    // Adds a line to the log so the viewer has text from this run to show.
    TLog::Global()->Debug("Screenshots taken of every window");
    main_form.LogViewer()->SetText(TDebugHelper::GetLog());
    Shoot(main_form.LogViewer(), "log-viewer");
    main_form.LogViewer()->hide();
  }

  TSessionSaveDlg save;
  TFileSplitSession session;
  session.SourceFile = source;
  session.DestFolder = data + "/orders-2026_split";
  session.MaxLines = 10000;
  session.HeaderLines = 1;
  // The description is built from the session's own settings.
  save.SetDescription("Save Session (" + session.GetDescription() + ")");
  save.SetFileName(home + "/Documents/Lorvant/orders-2026.sft");
  Shoot(&save, "save-session-dialog");

  TSimpleBatchFileCreateDlg batch;
  batch.SetTaskFileLabel("Task File");
  const std::string task = home + "/Documents/Lorvant/orders-2026.sft";
  // The log and batch file names are derived from the task path.
  batch.SetNames(task, DeriveLogFileName(task), DeriveBatchFileName(task));
  Shoot(&batch, "batch-file-dialog");

  TAboutBox about;
  Child<QLabel>(&about, "ProductName")
      ->setText(QString::fromStdString(AboutProductText("Lorvant")));
  Child<TVersionLabel>(&about, "lblVersion")->SetFileName("self");
  Child<THyperLink>(&about, "lnkTarget")->hide();
  Child<QLabel>(&about, "ProgramIcon")->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  Shoot(&about, "about-box");

  TCurlHttpClient http;  // never asked: nothing is sent
  TExceptionReportDlg report(http);
  report.Setup("Cannot open file \"" + data + "/orders-2026.csv\". Permission denied", screenshot);
  Shoot(&report, "error-report");

  // One notice has a newer version than the current one and the other the same version, so both
  // forms of the dialog are shot.
  for (const auto& [caption, latest, name] :
       {std::tuple{"Upgrade Notify", "1.1", "update-available"},
        std::tuple{"Check Update", "1.0", "update-latest"}}) {
    TUpdateNotice notice;
    notice.Caption = caption;
    notice.CurrentVersion = "1.0";
    notice.LatestVersion = latest;
    FillUpdateNotice(&notice, true);
    TNotifyUpdateDlg dialog;
    dialog.Fill(notice);
    Shoot(&dialog, name);
  }

  {
    // A fixed local time, turned into epoch seconds; the clock installed below holds only inside
    // this block, so both scheduler passes and the account dialog show that time.
    DateTime morning;
    morning.year = 2026;
    morning.month = 12;
    morning.day = 11;
    morning.hour = 9;
    morning.minute = 41;
    sched.now = LocalToEpoch(morning);
    ShotClock clock(&sched);
    ScopedEnv clock_scope(&clock);
    ShootScheduler(data, false);
    ShootScheduler(data, true);
    TfrmTaskAccount account;
    Child<QLineEdit>(&account, "edUserName")->setText("alex");
    // Refreshes the dialog's controls after the user name is set.
    account.UpdateStates();
    Shoot(&account, "task-account");
  }

  TWebBrowserForm page;
  page.SetPage(
      "<h2>Known problem</h2><p>The file is open in another program. Close it and "
      "split again.</p><p><a href=\"http://www.pelmora.example/kb/17\">More about "
      "it</a></p>");
  Shoot(&page, "web-browser");

  // The error_code form keeps a failed removal from throwing; the exit status is 0 in any case.
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
