// The scheduled-task windows on the offscreen platform, with the
// scheduler's clock and processes faked and its store and crontab in the
// test's own folders.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <future>
#include <set>

#include "os/Env.h"
#include "schedcore/SchedTestSupport.h"
#include "schedcore/TaskStore.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/SessionSaver.h"
#include "splittasks/SimpleBatchFileCreator.h"
#include "support/TestEnv.h"
#include "taskscheduler/TaskScheduler.h"
#include "ui/BatchFileCreateDlg.h"
#include "ui/FileNameEdit.h"
#include "ui/KeyboardCheck.h"
#include "ui/MainForm.h"
#include "ui/NewTaskWizard.h"
#include "ui/SessionSaveDlg.h"
#include "ui/TaskAccountDlg.h"
#include "ui/TaskListForm.h"
#include "ui/TaskPropsCustomTab.h"
#include "ui/TaskPropsDlg.h"
#include "ui/TaskPropsScheduleTab.h"
#include "ui/TaskPropsSettingsTab.h"
#include "ui/TaskPropsTaskTab.h"
#include "ui/TaskWindowsUtil.h"
#include "ui/UiTestSupport.h"

namespace lorvant {
namespace {

using WizardSteps = std::function<void(TNewTaskWizard*)>;

class TaskWindowsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The local clock is fixed at Friday 2026-12-11 08:00, and every expected next-run time below
    // is worked out from it. For example, a daily 09:30 start still falls on the 11th, while a
    // weekly Monday start falls on the 14th.
    sys_.SetLocal(2026, 12, 11, 8, 0);  // a Friday
    // Each test gets its own store folder, so tasks made in one test never show up in another
    // test's list. The crontab and the system state live in the sys_ object, which is rebuilt for
    // every test.
    store_ = test::MakeTempDir("sched");
  }

  // The list, once it has connected and loaded.
  std::unique_ptr<TTaskListForm> OpenList(bool first_generation = false) {
    // The list's worker must have finished connecting and loading before the list is returned.
    // Without WaitIdle, Row and Names would read an empty tree and the assertions would race the
    // load.
    auto list = std::make_unique<TTaskListForm>(nullptr, store_, first_generation);
    // WaitIdle also reports connection failures through desktop_.errors before the caller looks.
    // AServiceThatCannotBeReachedGivesItsMessageAndNoWindow relies on this.
    list->WaitIdle();
    return list;
  }

  // Fills the custom-data page, names the task, picks the schedule entry,
  // lets `details` fill the details page (when the kind has one) and
  // finishes.
  static WizardSteps Steps(const std::string& name, int entry, const WizardSteps& details) {
    // The lambda captures by value because it runs later, inside the wizard's modal loop that
    // OnNextModal hooks. By then the arguments of Steps may already be gone.
    return [=](TNewTaskWizard* w) {
      // This overrides the default program, which is the running executable (see
      // TheProgramItselfGetsTheTaskNameAndAScriptKeepsItsParameters). As a result, stored actions
      // point at /bin/true, and that program exits at once when run.
      test::Child<QLineEdit>(w, "edtApplicationName")->setText("/bin/true");
      test::Child<QPushButton>(w, "btnNext")->click();
      test::Child<QLineEdit>(w, "edtTaskName")->setText(QString::fromStdString(name));
      test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(entry);
      test::Child<QPushButton>(w, "btnNext")->click();
      // Only the time-based entries 0 to 3 (once, daily, weekly, monthly) lead to the details
      // page. Every other entry goes straight from the name page to the account page, so `details`
      // is skipped for them.
      if (test::Child<QStackedWidget>(w, "stkPages")->currentWidget() ==
          test::Child<QWidget>(w, "tsTriggerDetails")) {
        if (details) details(w);
        test::Child<QPushButton>(w, "btnNext")->click();
      }
      // An ASSERT inside this void lambda only returns from the lambda. RunWizard then rejects the
      // wizard that is still open, so ScheduleApplication returns false and the caller's
      // ASSERT_TRUE fails too.
      ASSERT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
                test::Child<QWidget>(w, "tsAccountInfo"));
      test::Child<QPushButton>(w, "btnNext")->click();
      ASSERT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
                test::Child<QWidget>(w, "tsFinished"));
      // On the last page the Next button is relabelled Finish. Clicking it saves the task and
      // closes the wizard, which ends the modal loop.
      EXPECT_EQ(test::Child<QPushButton>(w, "btnNext")->text(), "&Finish");
      test::Child<QPushButton>(w, "btnNext")->click();
    };
  }

  // Runs New Task on the list with the steps; true when a task was made.
  static bool RunWizard(TTaskListForm* list, const WizardSteps& steps) {
    // The callback is armed before ScheduleApplication opens the wizard modally. If the steps left
    // the wizard open, it is rejected, so exec always returns and a failing step never hangs the
    // test.
    test::OnNextModal<TNewTaskWizard>([steps](TNewTaskWizard* w) {
      steps(w);
      if (w->isVisible()) w->reject();
    });
    // An empty path leaves the program field at its default. A non-empty path prefills that field
    // instead, as the script case in TheProgramItselfGetsTheTaskNameAndAScriptKeepsItsParameters
    // shows.
    return list->ScheduleApplication("");
  }

  // The search uses an exact match on column 0, the task name. It returns the first match or
  // nullptr, so callers assert non-null before dereferencing when the row may be missing.
  static QTreeWidgetItem* Row(TTaskListForm* list, const std::string& name) {
    auto found = test::Child<QTreeWidget>(list, "ListView")
                     ->findItems(QString::fromStdString(name), Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
  }

  // Names come back in the tree's top-level order. The list keeps that order sorted by name: zeta,
  // alpha and mid are listed as alpha, mid, zeta in RunStartsTheSelectedTasksFirstRowFirst.
  static QStringList Names(TTaskListForm* list) {
    QStringList names;
    for (int i = 0; i < test::Child<QTreeWidget>(list, "ListView")->topLevelItemCount(); ++i) {
      names << test::Child<QTreeWidget>(list, "ListView")->topLevelItem(i)->text(0);
    }
    return names;
  }

  // The local time is formatted by the same ListDateTimeText the list uses for its run-time
  // columns. This way the expectations follow the display format rather than a hard-coded string.
  static QString At(int y, int mo, int d, int h, int mi) {
    return ListDateTimeText(EpochToDateTime(test::Local(y, mo, d, h, mi)));
  }

  test::FakeSchedSystem sys_;
  test::FakeDesktop desktop_;
  std::string store_;
};

// Each KindCase describes one wizard schedule entry: how to fill its details page, how its
// Schedule column starts, and when it should next run from the fixed clock.
struct KindCase {
  int entry;
  WizardSteps details;
  const char* schedule;  // the start of the Schedule column
  int next[5];           // y, m, d, h, mi; y 0 for "Never"
};

// The six entries 0 to 5 are the kinds every platform offers. Daily 09:30 is later than 08:00, so
// it runs on the 11th itself. Startup and logon have no clock time, so their next run shows as
// Never.
const KindCase kKinds[] = {
    {0,
     [](TNewTaskWizard* w) {
       test::Child<QTimeEdit>(w, "onceTime")->setTime(QTime(9, 30));
       // The one-time start is set for Saturday the 12th at 09:30. The row shows the date after
       // "At 09:30:00 on ", so the test only checks the start of the text.
       test::Child<QDateEdit>(w, "onceDate")->setDate(QDate(2026, 12, 12));
     },
     "At 09:30:00 on ",
     {2026, 12, 12, 9, 30}},
    {1,
     [](TNewTaskWizard* w) { test::Child<QTimeEdit>(w, "dailyTime")->setTime(QTime(9, 30)); },
     "At 09:30:00 every day",
     {2026, 12, 11, 9, 30}},
    {2,
     [](TNewTaskWizard* w) {
       test::Child<QTimeEdit>(w, "weeklyTime")->setTime(QTime(9, 30));
       // The clock reads Friday the 11th, so the first Monday at 09:30 is the 14th.
       test::Child<QCheckBox>(w, "Monday")->setChecked(true);
     },
     "At 09:30:00 every Monday of every week",
     {2026, 12, 14, 9, 30}},
    {3,
     [](TNewTaskWizard* w) {
       test::Child<QTimeEdit>(w, "monthlyTime")->setTime(QTime(9, 30));
       // Day 15 with only December ticked gives 2026-12-15 09:30. That is the next matching day
       // after the 11th in the same month.
       test::Child<QSpinBox>(w, "monthDay")->setValue(15);
       test::Child<QCheckBox>(w, "December")->setChecked(true);
     },
     "At 09:30:00 on day 15 of month 12",
     {2026, 12, 15, 9, 30}},
    {4, nullptr, "On system startup", {0, 0, 0, 0, 0}},
    {5, nullptr, "At logon", {0, 0, 0, 0, 0}},
};

// Every offered kind is made in one list and checked row by row. A fresh list is then opened to
// show that the rows come from the store, not from the window's own memory.
TEST_P(TaskWindowsTest, TheWizardMakesATaskOfEveryKindItOffersAndTheListShowsIt) {
  // The parameter selects the first-generation list when true. Kinds 0 to 5 are the six that the
  // first generation offers, so the same table serves both runs.
  const bool first_generation = GetParam();
  auto list = OpenList(first_generation);
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.schedule);
    // A name is derived from each entry, such as "task 3". This keeps the rows distinct, so Row
    // finds exactly one per kind.
    const std::string name = "task " + std::to_string(c.entry);
    ASSERT_TRUE(RunWizard(list.get(), Steps(name, c.entry, c.details)));
    QTreeWidgetItem* row = Row(list.get(), name);
    ASSERT_NE(row, nullptr);
    // Only the start of the text is compared, because the one-time row goes on with a date after
    // "on ".
    EXPECT_TRUE(row->text(1).startsWith(c.schedule)) << row->text(1).toStdString();
    // A year of 0 in `next` marks an event kind with no clock time, which the list shows as Never.
    const QString next = c.next[0] == 0 ? QString("Never")
                                        : At(c.next[0], c.next[1], c.next[2], c.next[3], c.next[4]);
    EXPECT_EQ(row->text(2), next);
    // Column 3 is the last run. Nothing has run yet, so it reads Never for every kind.
    EXPECT_EQ(row->text(3), "Never");
    // Column 5 must show the test user, which the wizard's account page fills in by default.
    EXPECT_EQ(row->text(5), "tester");
  }
  // What the list shows is what the store keeps: a fresh list reads the same.
  auto again = OpenList(first_generation);
  // The fresh list loads from the same store folder, so its names must match the first list's
  // names in the same sorted order.
  EXPECT_EQ(Names(again.get()), Names(list.get()));
  // The row count must equal the number of kinds, so no task was lost or doubled by saving.
  EXPECT_EQ(test::Child<QTreeWidget>(again, "ListView")->topLevelItemCount(),
            static_cast<int>(std::size(kKinds)));
}

// Whether the keys go to expected (or a part of it) once window is active.
bool KeysGoTo(QWidget* window, QWidget* expected) {
  // The focus may sit inside a composite control, such as the line edit inside a QTimeEdit. So any
  // descendant of `expected` counts as well as `expected` itself.
  QWidget* focus = test::KeyboardFocus(window);
  return focus != nullptr && (focus == expected || expected->isAncestorOf(focus));
}

// The accelerators of window's commands that are missing or shared.
std::vector<std::string> CommandAcceleratorProblems(QWidget* window) {
  // Each action's text is reduced to its accelerator letter, and the texts are collected in
  // window->actions() order. An action is reported when it has no letter, or when its letter was
  // already seen, since a failed set insert means a repeat. For example, "&Run" and then
  // "&Refresh" report "&Refresh".
  std::vector<std::string> problems;
  std::set<char> seen;
  for (QAction* action : window->actions()) {
    const char letter = test::AcceleratorOf(action->text());
    if (letter == 0 || !seen.insert(letter).second)
      problems.push_back(action->text().toStdString());
  }
  return problems;
}

// The list, each wizard page, the properties tabs and the account dialog are each checked for
// where the keyboard starts, accelerator clashes, and whether Escape closes them.
TEST_P(TaskWindowsTest, EveryWindowStartsInItsFirstFieldWithAnAcceleratorForEachControl) {
  const bool first_generation = GetParam();
  using Problems = std::vector<std::string>;
  auto list = OpenList(first_generation);
  // The list is shown so that it can take focus. KeyboardFocus has nothing to report for a hidden
  // window.
  list->show();
  EXPECT_TRUE(KeysGoTo(list.get(), test::Child<QTreeWidget>(list, "ListView")));
  EXPECT_EQ(CommandAcceleratorProblems(list.get()), Problems{});
  // The menus show the commands' texts as they were, underlined.
  EXPECT_EQ(test::Child<QAction>(list, "acNew")->iconText(), "New Task");

  // The whole wizard walk runs inside one modal callback. RunWizard's ASSERT_TRUE therefore also
  // proves that the walk ends by saving a task named keys.
  ASSERT_TRUE(RunWizard(list.get(), [&](TNewTaskWizard* w) {
    // This checks that the given control holds the focus on the current page. The SCOPED_TRACE
    // names the page or entry, so a failure says where it happened.
    auto page_is_keyboard_ready = [w](QWidget* first, const char* page) {
      SCOPED_TRACE(page);
      EXPECT_TRUE(KeysGoTo(w, first));
      // Both letters are the design's own.
      EXPECT_EQ(test::AcceleratorProblems(w, {"&Browse...", "< &Back"}), Problems{});
    };
    // On opening, the keys must go to the program field of the custom-data page.
    page_is_keyboard_ready(test::Child<QLineEdit>(w, "edtApplicationName"), "Custom Data");
    test::Child<QLineEdit>(w, "edtApplicationName")->setText("/bin/true");
    test::Child<QPushButton>(w, "btnNext")->click();
    page_is_keyboard_ready(test::Child<QLineEdit>(w, "edtTaskName"), "Task Name");
    test::Child<QLineEdit>(w, "edtTaskName")->setText("keys");
    const int entries = test::Child<QComboBox>(w, "cmbPerform")->count();
    // Choosing an event entry may change which controls the name page shows. For each entry from 4
    // to the end, the focus must stay on the name field and no accelerators may clash.
    for (int entry = 4; entry < entries; ++entry) {
      test::Child<QComboBox>(w, "cmbPerform")
          ->setCurrentIndex(entry);  // the user and connection groups
      page_is_keyboard_ready(
          test::Child<QLineEdit>(w, "edtTaskName"),
          test::Child<QComboBox>(w, "cmbPerform")->currentText().toUtf8().constData());
    }
    // These are indexed by combo entry 0 to 3, and each is the control the details page of that
    // kind should focus first.
    QWidget* const first_of_kind[] = {
        test::Child<QTimeEdit>(w, "onceTime"), test::Child<QTimeEdit>(w, "dailyTime"),
        test::Child<QTimeEdit>(w, "weeklyTime"), test::Child<QTimeEdit>(w, "monthlyTime")};
    // Each pass goes forward to the details page and back again. Going back drops the task made by
    // Next (see BackFromTheDetailsDropsTheUnsavedTask), so the loop leaves nothing behind.
    for (int entry = 0; entry < 4; ++entry) {
      test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(entry);
      test::Child<QPushButton>(w, "btnNext")->click();
      ASSERT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
                test::Child<QWidget>(w, "tsTriggerDetails"));
      page_is_keyboard_ready(
          first_of_kind[entry],
          test::Child<QComboBox>(w, "cmbPerform")->currentText().toUtf8().constData());
      test::Child<QPushButton>(w, "btnBack")->click();
    }
    // The walk ends on the daily entry with its default time. The two Next clicks pass the details
    // page and then reach the account page.
    test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(1);
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QPushButton>(w, "btnNext")->click();
    page_is_keyboard_ready(test::Child<QLineEdit>(w, "edtAccount"), "Account Info");
    test::Child<QPushButton>(w, "btnNext")->click();
    ASSERT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsFinished"));
    // On the last page the focus is on Finish itself, so Enter completes the wizard.
    page_is_keyboard_ready(test::Child<QPushButton>(w, "btnNext"), "Finish");
    test::Child<QPushButton>(w, "btnNext")->click();
  }));

  // Only the new row may be selected, because Properties is enabled for exactly one selected task
  // (see ActionsFollowTheSelection).
  test::Child<QTreeWidget>(list, "ListView")->clearSelection();
  Row(list.get(), "keys")->setSelected(true);
  bool closed = false;
  test::OnNextModal<TPropsDlg>([&](TPropsDlg* d) {
    // The first focused field depends on the dialog's layout. The first-generation dialog starts
    // in its parameters field, and the other generation starts in its program field.
    EXPECT_TRUE(KeysGoTo(d, first_generation
                                ? static_cast<QWidget*>(test::Child<QLineEdit>(d, "edtParameters"))
                                : static_cast<QWidget*>(test::Child<QLineEdit>(d, "edtExecName"))));
    // Each tab is made current before its check, so the accelerator check covers the controls of
    // that tab.
    for (int tab = 0; tab < test::Child<QTabWidget>(d, "tabPages")->count(); ++tab) {
      test::Child<QTabWidget>(d, "tabPages")->setCurrentIndex(tab);
      SCOPED_TRACE(test::Child<QTabWidget>(d, "tabPages")->tabText(tab).toStdString());
      EXPECT_EQ(test::AcceleratorProblems(d), Problems{});
    }
    // The callback runs inside the dialog's modal loop. `closed` is therefore read only after
    // trigger and WaitIdle have returned.
    closed = test::EscapeCloses(d);
  });
  test::Child<QAction>(list, "acProperties")->trigger();
  // Properties saves through the list's worker, so the test waits for that work to finish before
  // checking.
  list->WaitIdle();
  EXPECT_TRUE(closed);

  std::string user = "tester";
  closed = false;
  test::OnNextModal<TfrmTaskAccount>([&](TfrmTaskAccount* a) {
    EXPECT_TRUE(KeysGoTo(a, test::Child<QLineEdit>(a, "edUserName")));
    EXPECT_EQ(test::AcceleratorProblems(a), Problems{});
    closed = test::EscapeCloses(a);
  });
  // Escape cancels the account dialog, so AskTaskAccount reports false.
  EXPECT_FALSE(AskTaskAccount(&user));
  EXPECT_TRUE(closed);
  // The list window must close on Escape as well.
  EXPECT_TRUE(test::EscapeCloses(list.get()));
}

// The two instantiations name their tests by generation: false gives the Second suffix and true
// gives First.
INSTANTIATE_TEST_SUITE_P(BothGenerations, TaskWindowsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "First" : "Second"; });

// This reuses the fixture's clock, desktop and store. Its TEST_F tests never call GetParam, and
// they pass first_generation to OpenList themselves.
class TaskListTest : public TaskWindowsTest {};

// The second generation lists eleven kinds and enables only the first six. The rest are disabled
// with a tooltip unless the system reports session events. The first generation offers just six.
TEST_F(TaskListTest, TheScheduleListOffersOnlyKindsThatFireHereAndTheFirstGenerationSix) {
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    auto* model =
        qobject_cast<QStandardItemModel*>(test::Child<QComboBox>(w, "cmbPerform")->model());
    // Entries 0 to 5 are the kinds in kKinds. Entries 6 to 10 are idle and the four session
    // events, which WhereLogindAnswersTheWizardMakesIdleAndSessionTasks creates when they are
    // enabled.
    ASSERT_EQ(model->rowCount(), 11);
    EXPECT_EQ(model->item(4)->text(), "Wen my computer starts");
    EXPECT_EQ(model->item(6)->text(), "Wnen Idle");
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(model->item(i)->isEnabled()) << i;
    for (int i = 6; i < 11; ++i) {
      EXPECT_FALSE(model->item(i)->isEnabled()) << i;
      // Every disabled entry must explain itself through a tooltip, and that tooltip is also
      // checked below as the accessible description.
      EXPECT_FALSE(model->item(i)->toolTip().isEmpty()) << i;
    }
    // A screen reader hears the entries as they are: the list is the
    // choice's first child, each kind an entry of it.
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(test::Child<QComboBox>(w, "cmbPerform"))->child(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 11);
    for (int i = 0; i < 11; ++i) {
      QAccessibleInterface* entry = list->child(i);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->role(), QAccessible::ListItem);
      EXPECT_EQ(entry->text(QAccessible::Name), model->item(i)->text());
      // The accessible disabled state must match the model: entries with an index of 6 or more are
      // disabled, and the others are not.
      EXPECT_EQ(entry->state().disabled, i >= 6) << i;
      EXPECT_EQ(entry->text(QAccessible::Description), model->item(i)->toolTip()) << i;
      EXPECT_EQ(list->indexOfChild(entry), i);
    }
    // The highest-privileges box is present but disabled here, because the system is not root by
    // default. RootMayRunATaskWithHighestPrivileges covers the enabled case.
    EXPECT_TRUE(test::Child<QCheckBox>(w, "ckbVistaHighestPrivileges")->isVisibleTo(w));
    EXPECT_FALSE(test::Child<QCheckBox>(w, "ckbVistaHighestPrivileges")->isEnabled());  // not root
    // Advanced is hidden in this generation. The first-generation wizard shows it (see
    // TheFirstGenerationShowsItsProgramFlagsAndPagesAndSavesThem).
    EXPECT_TRUE(test::Child<QPushButton>(w, "btnAdvanced")->isHidden());
    w->reject();
  });
  list->ScheduleApplication("");
  // Where logind answers, idle and the session's changes are offered too.
  sys_.session_events = true;
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    auto* model =
        qobject_cast<QStandardItemModel*>(test::Child<QComboBox>(w, "cmbPerform")->model());
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(model->item(i)->isEnabled()) << i;
    w->reject();
  });
  list->ScheduleApplication("");
  sys_.session_events = false;
  // The first-generation list offers only the six always-available kinds and has no privileges box
  // at all.
  auto first = OpenList(true);
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    EXPECT_EQ(test::Child<QComboBox>(w, "cmbPerform")->count(), 6);
    EXPECT_FALSE(test::Child<QCheckBox>(w, "ckbVistaHighestPrivileges")->isVisibleTo(w));
    w->reject();
  });
  first->ScheduleApplication("");
}

TEST_F(TaskListTest, WhereLogindAnswersTheWizardMakesIdleAndSessionTasks) {
  sys_.session_events = true;
  auto list = OpenList();
  // These are entries 6 to 10 with their Schedule column text. None has a details page or a clock
  // time, so their next run is Never.
  const std::pair<int, const char*> kinds[] = {{6, "When computer is idle"},
                                               {7, "At connect to user session"},
                                               {8, "At disconnect from user session"},
                                               {9, "At session lock"},
                                               {10, "At session unlock"}};
  for (const auto& [entry, schedule] : kinds) {
    const std::string name = "event " + std::to_string(entry);
    // A details of nullptr is correct here, because Steps calls it only when the details page is
    // shown.
    ASSERT_TRUE(RunWizard(list.get(), Steps(name, entry, nullptr))) << schedule;
    QTreeWidgetItem* row = Row(list.get(), name);
    ASSERT_NE(row, nullptr) << schedule;
    EXPECT_EQ(row->text(1), schedule);
    EXPECT_EQ(row->text(2), "Never");
  }
}

// The wizard's choice of local or remote connection is kept with a
// connect or disconnect task.
TEST_F(TaskListTest, TheConnectionKindChosenIsKept) {
  sys_.session_events = true;
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), [](TNewTaskWizard* w) {
    // The connection radio is set before Steps begins. It must hold its state through the page
    // changes until Finish saves it.
    test::Child<QRadioButton>(w, "rbRemoteConnection")->setChecked(true);
    Steps("remote", 7, nullptr)(w);
  }));
  ASSERT_TRUE(RunWizard(list.get(), [](TNewTaskWizard* w) {
    test::Child<QRadioButton>(w, "rbLocalConnection")->setChecked(true);
    Steps("local", 8, nullptr)(w);
  }));
  TaskStore store(store_);
  // The stored ConnectionKind is 2 for remote and 1 for local, so the two choices can be told
  // apart after saving.
  EXPECT_EQ(store.Load("remote").Definition.Triggers.at(0).ConnectionKind, 2);
  EXPECT_EQ(store.Load("local").Definition.Triggers.at(0).ConnectionKind, 1);
  // The task file on disk must also carry the value as its own Connection line, not only the
  // loaded definition.
  EXPECT_NE(test::ReadBytes(store.TaskFile("remote")).find("\nConnection=2\n"), std::string::npos);
}

// Next is enabled only when the current page has everything it needs. Each missing piece is
// checked in turn: a name, a weekday, a month, and an account.
TEST_F(TaskListTest, NextStaysDisabledUntilThePageIsComplete) {
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    // There is no page before the program page, so Back starts disabled.
    EXPECT_FALSE(test::Child<QPushButton>(w, "btnBack")->isEnabled());
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_TRUE(test::Child<QPushButton>(w, "btnBack")->isEnabled());
    // The focus check is skipped when the offscreen platform has not made the wizard active.
    EXPECT_TRUE(test::Child<QLineEdit>(w, "edtTaskName")->hasFocus() || !w->isActiveWindow());
    EXPECT_FALSE(test::Child<QPushButton>(w, "btnNext")->isEnabled());  // no name
    test::Child<QLineEdit>(w, "edtTaskName")->setText("weekly");
    EXPECT_TRUE(test::Child<QPushButton>(w, "btnNext")->isEnabled());
    test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(2);
    test::Child<QPushButton>(w, "btnNext")->click();
    // A weekly schedule with no weekday ticked would never fire, so Next stays disabled until a
    // day is chosen.
    EXPECT_FALSE(test::Child<QPushButton>(w, "btnNext")->isEnabled());  // no weekday
    test::Child<QCheckBox>(w, "Friday")->setChecked(true);
    EXPECT_TRUE(test::Child<QPushButton>(w, "btnNext")->isEnabled());
    // This returns to the name page to switch kinds. The name typed earlier is kept, so the name
    // page's Next is still enabled.
    test::Child<QPushButton>(w, "btnBack")->click();
    test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(3);
    test::Child<QPushButton>(w, "btnNext")->click();
    // The day of the month has a default, but no month is ticked, so the schedule is still
    // incomplete.
    EXPECT_FALSE(test::Child<QPushButton>(w, "btnNext")->isEnabled());  // no month
    test::Child<QCheckBox>(w, "January")->setChecked(true);
    EXPECT_TRUE(test::Child<QPushButton>(w, "btnNext")->isEnabled());
    test::Child<QPushButton>(w, "btnNext")->click();
    // An empty account must also disable Next on the account page.
    test::Child<QLineEdit>(w, "edtAccount")->clear();
    EXPECT_FALSE(test::Child<QPushButton>(w, "btnNext")->isEnabled());  // no user
    test::Child<QLineEdit>(w, "edtAccount")->setText("tester");
    EXPECT_TRUE(test::Child<QPushButton>(w, "btnNext")->isEnabled());
    w->reject();
  });
  // Rejecting the wizard returns false, and nothing reaches the store or the list.
  EXPECT_FALSE(list->ScheduleApplication(""));
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->topLevelItemCount(), 0);
}

TEST_F(TaskListTest, MonthlyOnTheSecondFridayOfMarchIsStoredSo) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("march", 3, [](TNewTaskWizard* w) {
                          // This switches the monthly schedule from day numbers to "which week and
                          // weekday". Index 1 of whichWeek and index 5 of weekday give the second
                          // Friday the test name describes.
                          test::Child<QRadioButton>(w, "byWeekday")->setChecked(true);
                          test::Child<QComboBox>(w, "whichWeek")->setCurrentIndex(1);
                          test::Child<QComboBox>(w, "weekday")->setCurrentIndex(5);
                          test::Child<QCheckBox>(w, "March")->setChecked(true);
                        })));
  // The task is read back through TTaskScheduler rather than the window. The scheduler is
  // activated, its list refreshed, and then the item is looked up and activated before its
  // triggers are read.
  TTaskScheduler scheduler(store_);
  scheduler.SetActive(true);
  scheduler.Refresh();
  TTaskItem* item = scheduler.ActivateTask("march");
  ASSERT_NE(item, nullptr);
  item->Activate();
  TTrigger* t = item->GetTriggers()->GetItem(0);
  ASSERT_EQ(t->GetTriggerType(), ttMonthlyDow);
  TaskTriggerRecord r = t->GetMonthlyDOWTrigger();
  // Combo index 1 is stored as week 2, so the stored week counts from one.
  EXPECT_EQ(r.Type.MonthlyDOW.wWhichWeek, 2);
  // Each mask must hold the single choice made in the wizard and nothing else.
  EXPECT_EQ(r.Type.MonthlyDOW.rgfDaysOfTheWeek, 0x20);
  EXPECT_EQ(r.Type.MonthlyDOW.rgfMonths, 0x4);
}

TEST_F(TaskListTest, AOneTimeStartThatHasPassedIsRefusedOnTheDetailsPage) {
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    // Next on the program page keeps the default program. The name page then keeps entry 0, the
    // one-time kind, whose details are checked below.
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("late");
    test::Child<QPushButton>(w, "btnNext")->click();
    // The clock reads 08:00, so 07:00 today has passed and Next must leave the wizard on the
    // details page.
    test::Child<QTimeEdit>(w, "onceTime")->setTime(QTime(7, 0));  // an hour ago
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsTriggerDetails"));
    // 09:00 is still ahead of the clock, so the details page accepts it.
    test::Child<QTimeEdit>(w, "onceTime")->setTime(QTime(9, 0));
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsAccountInfo"));
    w->reject();
  });
  EXPECT_FALSE(list->ScheduleApplication(""));
  // Only the refused 07:00 attempt reported an error. The accepted 09:00 start and the final
  // reject added none.
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_NE(desktop_.errors[0].find("has passed"), std::string::npos) << desktop_.errors[0];
}

// What is mended after going back is what is checked and saved: a refused
// event task is made again from the fields, not left as it was refused.
TEST_F(TaskListTest, GoingBackToMendARefusedTaskIsNotALoop) {
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    test::Child<QLineEdit>(w, "edtApplicationName")->setText("/bin/true");
    // An unclosed quote in the parameters makes the name page's Next refuse the task. For a logon
    // task that Next is where the task is made, because there is no details page.
    test::Child<QLineEdit>(w, "edtParameters")->setText("\"unclosed");
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("mended");
    test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(5);  // at logon
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsTaskName"));
    // The test goes back to the program page to mend the parameters. Passing the name page again
    // must rebuild the task from the fields.
    test::Child<QPushButton>(w, "btnBack")->click();
    test::Child<QLineEdit>(w, "edtParameters")->setText("--fixed");
    test::Child<QPushButton>(w, "btnNext")->click();
    // The second Next leaves the name page with the mended task and goes straight to the account
    // page, since logon has no details.
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsAccountInfo"));
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsFinished"));
    test::Child<QPushButton>(w, "btnNext")->click();
    if (w->isVisible()) w->reject();
  });
  ASSERT_TRUE(list->ScheduleApplication(""));
  // The single error is the refusal. No replace question is asked, because the refused task was
  // never saved under its name.
  EXPECT_EQ(desktop_.errors.size(), 1u);
  EXPECT_TRUE(desktop_.questions.empty());
  // The stored action carries the mended parameters, not the ones that were refused.
  EXPECT_EQ(TaskStore(store_).Load("mended").Definition.Actions.at(0).Arguments, "--fixed");
}

// A one-time start that passes while the user reads the last pages is
// refused at Finish, with the wizard still open on the details page, where
// a later time is chosen and saved.
TEST_F(TaskListTest, AStartThatPassedBeforeFinishIsRefusedWhileTheWizardIsOpen) {
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([this](TNewTaskWizard* w) {
    test::Child<QLineEdit>(w, "edtApplicationName")->setText("/bin/true");
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("soon");
    test::Child<QPushButton>(w, "btnNext")->click();
    // 08:30 is half an hour after the fixed 08:00 clock, so the details page accepts it.
    test::Child<QTimeEdit>(w, "onceTime")->setTime(QTime(8, 30));  // half an hour ahead
    test::Child<QPushButton>(w, "btnNext")->click();
    // The account page is passed, so the wizard reaches the last page.
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsFinished"));
    // The clock is moved on to 09:00, which is past 08:30. The start is only checked again at
    // Finish.
    sys_.now += 3600;  // the user took an hour
    // Finish is refused. The wizard must stay open and go back to the details page rather than
    // close.
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsTriggerDetails"));
    // 10:00 is after the advanced clock, so this time Finish saves.
    test::Child<QTimeEdit>(w, "onceTime")->setTime(QTime(10, 0));
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsFinished"));
    test::Child<QPushButton>(w, "btnNext")->click();
    if (w->isVisible()) w->reject();
  });
  ASSERT_TRUE(list->ScheduleApplication(""));
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_NE(desktop_.errors[0].find("has passed"), std::string::npos) << desktop_.errors[0];
  // The row shows the later time chosen after the refusal.
  EXPECT_NE(Row(list.get(), "soon")->text(1).indexOf("At 10:00:00"), -1);
}

TEST_F(TaskListTest, RootMayRunATaskWithHighestPrivileges) {
  // As root, the wizard enables the highest-privileges box.
  sys_.root = true;
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    ASSERT_TRUE(test::Child<QCheckBox>(w, "ckbVistaHighestPrivileges")->isEnabled());
    test::Child<QCheckBox>(w, "ckbVistaHighestPrivileges")->setChecked(true);
    Steps("high", 4, nullptr)(w);
  });
  ASSERT_TRUE(list->ScheduleApplication(""));
  // The checked box is stored as RunLevel 1.
  EXPECT_EQ(TaskStore(store_).Load("high").Definition.Principal.RunLevel, 1);
  test::Child<QTreeWidget>(list, "ListView")->clearSelection();
  Row(list.get(), "high")->setSelected(true);
  test::OnNextModal<TPropsDlg>([](TPropsDlg* d) {
    EXPECT_TRUE(test::Child<QCheckBox>(d, "ckbVistaHighestPrivileges")->isChecked());
    // Unticking the box in the properties must store RunLevel 0 again.
    test::Child<QCheckBox>(d, "ckbVistaHighestPrivileges")->setChecked(false);
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  test::Child<QAction>(list, "acProperties")->trigger();
  list->WaitIdle();
  EXPECT_EQ(TaskStore(store_).Load("high").Definition.Principal.RunLevel, 0);
}

TEST_F(TaskListTest, AnExistingNameAsksBeforeReplacingAndNoStaysOnTheNamePage) {
  auto list = OpenList();
  // A daily task named nightly is made first, so the second wizard meets an existing name.
  ASSERT_TRUE(RunWizard(list.get(), Steps("nightly", 1, nullptr)));
  // The fake desktop answers its questions in order, and the first answer is No.
  desktop_.answers = {false};
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("nightly");
    // After No, the wizard stays on the name page and holds no task object. Nothing was made or
    // replaced.
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsTaskName"));
    EXPECT_EQ(w->Item(), nullptr);
    w->reject();
  });
  // The wizard is rejected, so ScheduleApplication reports false and the first nightly stays as it
  // was.
  EXPECT_FALSE(list->ScheduleApplication(""));
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0],
            "A task with the name nightly already exists.  Do you want to replace it?");
  // Yes replaces it: one task of that name, with the new schedule and one
  // program only.
  desktop_.answers = {true};
  // With Yes, entry 4 (system startup) replaces the daily schedule under the same name.
  ASSERT_TRUE(RunWizard(list.get(), Steps("nightly", 4, nullptr)));
  EXPECT_EQ(Names(list.get()), QStringList{"nightly"});
  EXPECT_EQ(Row(list.get(), "nightly")->text(1), "On system startup");
  TaskStore store(store_);
  StoredTask stored = store.Load("nightly");
  // Replacing must not append the new program to the old task's actions. Exactly one action
  // remains.
  ASSERT_EQ(stored.Definition.Actions.size(), 1u);
  EXPECT_EQ(stored.Definition.Actions[0].Path, "/bin/true");
}

TEST_F(TaskListTest, BackFromTheDetailsDropsTheUnsavedTask) {
  auto list = OpenList();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("dropped");
    test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(1);
    // Next on the name page makes a task object for the daily kind and shows its details page.
    test::Child<QPushButton>(w, "btnNext")->click();
    TTaskItem* first = w->Item();
    ASSERT_NE(first, nullptr);
    // Back from the details page discards that object, which was never saved.
    test::Child<QPushButton>(w, "btnBack")->click();
    EXPECT_EQ(w->Item(), nullptr);
    EXPECT_EQ(test::Child<QStackedWidget>(w, "stkPages")->currentWidget(),
              test::Child<QWidget>(w, "tsTaskName"));
    // Going forward again must make a fresh task object.
    test::Child<QPushButton>(w, "btnNext")->click();
    EXPECT_NE(w->Item(), nullptr);
    w->reject();
  });
  EXPECT_FALSE(list->ScheduleApplication(""));
  // Nothing was saved, so both the store and the list stay empty.
  EXPECT_TRUE(TaskStore(store_).ListNames().empty());
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->topLevelItemCount(), 0);
}

// From the program page on: names the task, has it start with the system
// (no details to fill in) and goes on through the account to the last page.
void NameAStartupTaskAndGoToTheEnd(TNewTaskWizard* w, const char* name) {
  // This leaves the program page as filled by the caller.
  test::Child<QPushButton>(w, "btnNext")->click();
  test::Child<QLineEdit>(w, "edtTaskName")->setText(name);
  test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(4);  // on system startup
  // Startup has no details page, so this Next goes to the account page. The next click goes to the
  // last page, and the third click finishes.
  test::Child<QPushButton>(w, "btnNext")->click();
  test::Child<QPushButton>(w, "btnNext")->click();
  test::Child<QPushButton>(w, "btnNext")->click();
}

TEST_F(TaskListTest, TheProgramItselfGetsTheTaskNameAndAScriptKeepsItsParameters) {
  auto list = OpenList();
  // With an empty path, the wizard prefills this path, the running executable.
  const std::string self = Env::Default()->ExecutablePath();
  test::OnNextModal<TNewTaskWizard>([&](TNewTaskWizard* w) {
    EXPECT_EQ(test::Child<QLineEdit>(w, "edtApplicationName")->text().toStdString(), self);
    // The creator field shows the test user.
    EXPECT_EQ(test::Child<QLineEdit>(w, "edtCreator")->text(), "tester");
    // Browse goes through the fake desktop, which records the file filter it was asked to use.
    // Steps then types /bin/true over whatever Browse returned.
    test::Child<QPushButton>(w, "btnBrowse")->click();
    test::Child<QLineEdit>(w, "edtParameters")->setText("--quiet");
    Steps("self", 4, nullptr)(w);
  });
  list->ScheduleApplication("");
  ASSERT_EQ(desktop_.filters.size(), 1u);
  // The filter is given as description and pattern pairs separated by bars.
  EXPECT_EQ(desktop_.filters[0], "Shell scripts (*.sh)|*.sh|All Files (*.*)|*");
  // Steps typed /bin/true over the program: the parameters stay as typed.
  EXPECT_EQ(TaskStore(store_).Load("self").Definition.Actions[0].Arguments, "--quiet");

  // The program is left as the executable itself, and no parameters are typed.
  test::OnNextModal<TNewTaskWizard>(
      [&](TNewTaskWizard* w) { NameAStartupTaskAndGoToTheEnd(w, "own"); });
  ASSERT_TRUE(list->ScheduleApplication(""));
  const ActionDef own = TaskStore(store_).Load("own").Definition.Actions[0];
  EXPECT_EQ(own.Path, self);
  // When the program is the executable itself with no parameters typed, the arguments become the
  // task name after a space: " own" for the task own.
  EXPECT_EQ(own.Arguments, " own");

  // The script sits beside the store folder, in its parent. The task only records the path.
  const std::string script = store_ + "/../job.sh";
  test::OnNextModal<TNewTaskWizard>([&](TNewTaskWizard* w) {
    EXPECT_EQ(test::Child<QLineEdit>(w, "edtApplicationName")->text().toStdString(), script);
    NameAStartupTaskAndGoToTheEnd(w, "script");
  });
  // Passing the script's path prefills the program field with it, and a script gets no added
  // arguments.
  ASSERT_TRUE(list->ScheduleApplication(script));
  const ActionDef run = TaskStore(store_).Load("script").Definition.Actions[0];
  EXPECT_EQ(run.Path, script);
  EXPECT_EQ(run.Arguments, "");
}

TEST_F(TaskListTest, ActionsFollowTheSelection) {
  auto list = OpenList();
  // Nothing is selected at first, so Properties and Run start disabled.
  EXPECT_FALSE(test::Child<QAction>(list, "acProperties")->isEnabled());
  EXPECT_FALSE(test::Child<QAction>(list, "acRun")->isEnabled());
  ASSERT_TRUE(RunWizard(list.get(), Steps("a", 4, nullptr)));
  ASSERT_TRUE(RunWizard(list.get(), Steps("b", 4, nullptr)));
  // The task just made is the one selected, for the keyboard's next command.
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->selectedItems(),
            QList<QTreeWidgetItem*>{Row(list.get(), "b")});
  // The current item follows the new task too, not just the selection.
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->currentItem(), Row(list.get(), "b"));
  EXPECT_TRUE(test::Child<QAction>(list, "acDelete")->isEnabled());
  test::Child<QTreeWidget>(list, "ListView")->clearSelection();
  // With nothing selected, Delete is disabled again.
  EXPECT_FALSE(test::Child<QAction>(list, "acDelete")->isEnabled());
  Row(list.get(), "a")->setSelected(true);
  // One selected task enables Properties.
  EXPECT_TRUE(test::Child<QAction>(list, "acProperties")->isEnabled());
  Row(list.get(), "b")->setSelected(true);
  // With two tasks selected, Properties is disabled, because it edits one task. Run and Delete
  // still work on both.
  EXPECT_FALSE(test::Child<QAction>(list, "acProperties")->isEnabled());
  EXPECT_TRUE(test::Child<QAction>(list, "acRun")->isEnabled());
  EXPECT_TRUE(test::Child<QAction>(list, "acDelete")->isEnabled());
  EXPECT_EQ(test::Child<QAction>(list, "acDelete")->statusTip(), "Deletes the seleceted task(s)");
  EXPECT_EQ(test::Child<QAction>(list, "acDelete")->toolTip(), "Delete");
  // The label names the host the fake system reports.
  EXPECT_EQ(test::Child<QLabel>(list, "pnlTarget")->text().toStdString(),
            " Scheduled tasks on testhost");
}

TEST_F(TaskListTest, RunStartsTheSelectedTasksFirstRowFirst) {
  auto list = OpenList();
  // The tasks are made in unsorted order to show that Run follows row order, not the order of
  // creation or selection.
  for (const char* name : {"zeta", "alpha", "mid"}) {
    ASSERT_TRUE(RunWizard(list.get(), Steps(name, 4, nullptr)));
  }
  ASSERT_EQ(Names(list.get()), (QStringList{"alpha", "mid", "zeta"}));
  test::Child<QTreeWidget>(list, "ListView")->clearSelection();
  // zeta is selected before alpha. Run must still start alpha first, because alpha's row comes
  // first.
  Row(list.get(), "zeta")->setSelected(true);
  Row(list.get(), "alpha")->setSelected(true);
  test::Child<QAction>(list, "acRun")->trigger();
  list->WaitIdle();
  // The fake system records one argument list per detached process. Its last element is the task
  // name.
  ASSERT_EQ(sys_.detached.size(), 2u);
  EXPECT_EQ(sys_.detached[0].back(), "alpha");
  EXPECT_EQ(sys_.detached[1].back(), "zeta");
  // The second argument of each launch must be "now".
  EXPECT_EQ(sys_.detached[0][1], "now");
}

TEST_F(TaskListTest, DeleteAsksFirstAndTheListShowsWhatTheServiceKeeps) {
  auto list = OpenList();
  for (const char* name : {"one", "two", "three"}) {
    ASSERT_TRUE(RunWizard(list.get(), Steps(name, 4, nullptr)));
  }
  test::Child<QTreeWidget>(list, "ListView")->selectAll();
  // One task goes behind the window's back: deleting it fails, the others go.
  TaskStore store(store_);
  // three is removed from the store behind the window's back, while its row is still shown and
  // selected.
  ASSERT_TRUE(store.Remove("three"));
  // The answers are No for the first Delete and Yes for the second.
  desktop_.answers = {false, true};
  test::Child<QAction>(list, "acDelete")->trigger();
  list->WaitIdle();
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->topLevelItemCount(),
            3);  // No keeps them all
  // With Yes, deleting three fails because it no longer exists. The other two tasks are deleted
  // anyway.
  test::Child<QAction>(list, "acDelete")->trigger();
  list->WaitIdle();
  EXPECT_EQ(desktop_.questions,
            std::vector<std::string>(2, "Are you sure you want to delete the selected task(s)?"));
  EXPECT_EQ(desktop_.errors,
            std::vector<std::string>{"The task \"three\" does not exist. (0x80070002)"});
  // After the delete, the list shows what the store holds. Since the store is empty, three's row
  // has gone too.
  EXPECT_EQ(Names(list.get()), QStringList{});
  EXPECT_TRUE(store.ListNames().empty());
}

TEST_F(TaskListTest, WhileCronIsSlowTheWindowAnswersAndTakesNoSecondChange) {
  auto list = OpenList();
  for (const char* name : {"one", "two", "three"}) {
    ASSERT_TRUE(RunWizard(list.get(), Steps(name, 4, nullptr)));
  }
  list->show();
  test::Child<QTreeWidget>(list, "ListView")->selectAll();
  // The crontab command hangs until the test lets it go.
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  // Release can safely be called more than once. Its destructor also lets go, so a failed ASSERT
  // can never leave the worker blocked in go.wait() and hang teardown.
  struct Release {
    std::promise<void>* p;
    bool done = false;
    void operator()() {
      if (!done) p->set_value();
      done = true;
    }
    ~Release() { (*this)(); }
  } let_go{&release};
  std::atomic<bool> waiting{false};
  // The count is reset so that only the rewrites made by this delete are counted.
  sys_.crontab_opens = 0;
  // The hook takes the future by value, so it stays valid after this scope. It flags that the
  // blocked call has begun and then waits.
  sys_.on_crontab = [&waiting, go] {
    waiting = true;
    go.wait();
  };
  test::Child<QAction>(list, "acDelete")->trigger();
  // The test waits at most 2000 turns of 5 ms, about ten seconds, for the worker to reach the
  // crontab.
  for (int i = 0; i < 2000 && !waiting; ++i) QTest::qWait(5);
  ASSERT_TRUE(waiting);
  // While the change is blocked, the list reports itself busy and shows a label naming the work
  // and the task count.
  EXPECT_TRUE(list->Busy());
  EXPECT_TRUE(test::Child<QLabel>(list, "lblBusy")->isVisible());
  EXPECT_EQ(test::Child<QLabel>(list, "lblBusy")->text(), "Deleting 3 tasks\u2026");
  for (QAction* a :
       {test::Child<QAction>(list, "acNew"), test::Child<QAction>(list, "acRun"),
        test::Child<QAction>(list, "acDelete"), test::Child<QAction>(list, "acProperties"),
        test::Child<QAction>(list, "acRefresh")}) {
    // Each command is disabled, so no second change can start while the first is in progress.
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  }
  // A Delete triggered now is refused without asking. Only the first delete's question was
  // recorded.
  test::Child<QAction>(list, "acDelete")->trigger();  // refused: not even asked
  EXPECT_EQ(desktop_.questions.size(), 1u);
  // The keyboard still moves through the rows.
  test::Child<QTreeWidget>(list, "ListView")
      ->setCurrentItem(test::Child<QTreeWidget>(list, "ListView")->topLevelItem(0), 0,
                       QItemSelectionModel::NoUpdate);
  // End moves the current row to the last of the three. The tree still takes keys while the worker
  // is blocked.
  QTest::keyClick(test::Child<QTreeWidget>(list, "ListView"), Qt::Key_End);
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->currentItem(),
            test::Child<QTreeWidget>(list, "ListView")->topLevelItem(2));
  list->close();  // waits for the change
  // The close is put off while the delete is pending, so the window stays visible.
  EXPECT_TRUE(list->isVisible());
  // This unblocks the crontab call. WaitIdle then lets the delete and the put-off close finish.
  let_go();
  list->WaitIdle();
  EXPECT_EQ(sys_.crontab_opens, 1);  // one rewrite for the three
  EXPECT_TRUE(TaskStore(store_).ListNames().empty());
  EXPECT_EQ(test::Child<QTreeWidget>(list, "ListView")->topLevelItemCount(), 0);
  // The status bar reports how many tasks were deleted.
  EXPECT_EQ(test::Child<QStatusBar>(list, "sbStatus")->currentMessage(), "3 tasks were deleted.");
  // The close asked for earlier is carried out once the worker is done.
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(TaskListTest, AServiceThatCannotBeReachedGivesItsMessageAndNoWindow) {
  // The fake system reports cron as not running, so connecting fails.
  sys_.cron_running = false;
  auto list = OpenList();
  EXPECT_FALSE(list->Connected());
  // The service message goes through the desktop's error channel, exactly once.
  EXPECT_EQ(desktop_.errors, std::vector<std::string>{"Task Scheduler service is not running."});
  // exec returns Rejected without showing the window.
  EXPECT_EQ(list->exec(), QDialog::Rejected);
  EXPECT_FALSE(list->isVisible());
}

TEST_F(TaskListTest, CancelAfterTheAccountPageAsksWhetherToRemoveTheSavedTask) {
  auto list = OpenList();
  TaskStore store(store_);
  // The same flow runs twice: first answering Yes to removal, then No.
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove);
    desktop_.questions.clear();
    // There is one answer per run, used by the question asked when Cancel is pressed.
    desktop_.answers = {remove};
    bool on_finish = false, said_saved = false, closed = false;
    test::OnNextModal<TNewTaskWizard>([&](TNewTaskWizard* w) {
      test::Child<QLineEdit>(w, "edtApplicationName")->setText("/bin/true");
      test::Child<QPushButton>(w, "btnNext")->click();
      test::Child<QLineEdit>(w, "edtTaskName")->setText("half");
      test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(4);
      test::Child<QPushButton>(w, "btnNext")->click();
      test::Child<QPushButton>(w, "btnNext")->click();  // the account: registered here
      on_finish = test::Child<QStackedWidget>(w, "stkPages")->currentWidget() ==
                  test::Child<QWidget>(w, "tsFinished");
      // The last page must say that the task is already saved.
      said_saved = test::Child<QLabel>(w, "lblAlreadySaved")->isVisible();
      // Cancel after saving asks whether to remove the saved task, using the answer queued above.
      test::Child<QPushButton>(w, "btnCancel")->click();
      closed = !w->isVisible();
      // If Cancel did not close the wizard, it is closed here, so ScheduleApplication returns and
      // the checks below report the failure.
      if (!closed) w->done(QDialog::Rejected);
    });
    EXPECT_FALSE(list->ScheduleApplication(""));
    EXPECT_TRUE(on_finish) << ::testing::PrintToString(desktop_.errors);
    EXPECT_TRUE(said_saved);
    EXPECT_TRUE(closed);
    EXPECT_EQ(
        desktop_.questions,
        std::vector<std::string>{"The task half is already saved.  Do you want to remove it?"});
    // Yes removes half. No keeps it, so the store holds zero tasks after the first run and one
    // after the second.
    EXPECT_EQ(store.ListNames().size(), remove ? 0u : 1u);
  }
  // Cancelled before the account page, nothing was saved and nothing is asked.
  desktop_.questions.clear();
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("early");
    // Cancel on the name page closes the wizard with nothing saved, so there is no question.
    test::Child<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_FALSE(list->ScheduleApplication(""));
  EXPECT_TRUE(desktop_.questions.empty());
}

TEST_F(TaskListTest, TheListFollowsARunThatEndsWithoutAClick) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("job", 4, nullptr)));
  ASSERT_EQ(Row(list.get(), "job")->text(3), "Never");
  // The runner records a run, as it does when the task ends.
  TaskStore store(store_);
  RunState state = store.LoadState("job");
  // The run is written straight into the store at 08:01, without going through the window.
  state.LastRunTime = test::Local(2026, 12, 11, 8, 1);
  state.LastResult = 0;
  store.SaveState("job", state);
  const QString expected = At(2026, 12, 11, 8, 1);
  // The test polls for up to 500 turns of 10 ms, about five seconds, for the list to notice the
  // store change by itself.
  for (int i = 0; i < 500 && Row(list.get(), "job")->text(3) != expected; ++i) {
    QTest::qWait(10);
  }
  EXPECT_EQ(Row(list.get(), "job")->text(3), expected);
  // Column 4 reads Ready after a run that ended with result 0.
  EXPECT_EQ(Row(list.get(), "job")->text(4), "Ready");
}

TEST_F(TaskListTest, ToolsScheduledTasksShowsTheListOrTheServiceError) {
  // The main form's Tools command opens the scheduled-task list.
  TMainForm form(nullptr);
  sys_.cron_running = false;
  // With cron down, the command reports the service error and opens no list, so no modal callback
  // is needed.
  test::Child<QAction>(&form, "actScheduledTasks")->trigger();
  EXPECT_EQ(desktop_.errors, std::vector<std::string>{"Task Scheduler service is not running."});
  sys_.cron_running = true;
  std::string caption;
  // With cron running, the list opens modally. The callback records its title and closes it
  // through the Close action.
  test::OnNextModal<TTaskListForm>([&](TTaskListForm* l) {
    caption = l->windowTitle().toStdString();
    test::Child<QAction>(l, "acClose")->trigger();
  });
  test::Child<QAction>(&form, "actScheduledTasks")->trigger();
  EXPECT_EQ(caption, "Task Scheduler");
}

TEST_F(TaskListTest, CreateAndScheduleTaskSchedulesTheNewScriptAndShowsTheList) {
  // The session's files and the script go into their own temp folder.
  const std::string dir = test::MakeTempDir("batch");
  TSimpleBatchFileCreator batch(nullptr);
  batch.SetDialogFactory([] { return std::make_unique<TSimpleBatchFileCreateDlg>(); });
  batch.OptionName = "task";
  TSessionManager manager(&batch);
  manager.SetDialogFactory([] { return std::make_unique<TSessionSaveDlg>(); });
  TFileSplitSession session;
  session.SourceFile = dir + "/data.csv";
  session.DestFolder = dir + "/out";
  session.MaxLines = 100;
  const std::string script = dir + "/nightly.sh";
  QString program;
  QStringList listed;
  // The callbacks are nested so that each dialog is handled as the previous button opens it: the
  // save dialog, then the batch dialog, then the wizard, then the list.
  test::OnNextModal<TSessionSaveDlg>([&](TSessionSaveDlg* save) {
    test::Child<TFileNameEdit>(save, "edtSessionFile")->SetText(dir + "/nightly.sft");
    test::OnNextModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg* b) {
      // The wizard follows the list's connecting, the list its saving: both
      // on the list's worker.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      test::OnNextModalBy<TNewTaskWizard>(
          [&, deadline](TNewTaskWizard* w) {
            program = test::Child<QLineEdit>(w, "edtApplicationName")->text();
            // The list's callback is armed from inside the wizard. The list opens after the wizard
            // finishes and must already show the new task.
            test::OnNextModalBy<TTaskListForm>(
                [&](TTaskListForm* l) {
                  listed = Names(l);
                  test::Child<QAction>(l, "acClose")->trigger();
                },
                deadline);
            // The task is finished as a startup task named nightly split, for the script the batch
            // creator wrote.
            NameAStartupTaskAndGoToTheEnd(w, "nightly split");
          },
          deadline);
      test::Child<QPushButton>(b, "btnScheduleTask")->click();
    });
    test::Child<QPushButton>(save, "btnBatch")->click();
  });
  // The save succeeds only if the whole chain returned normally.
  EXPECT_TRUE(manager.SaveSession(&session));
  EXPECT_EQ(program.toStdString(), script);
  EXPECT_EQ(listed, QStringList{"nightly split"});
  EXPECT_TRUE(test::PathExists(script));
  // This task goes to the default store folder rather than the test's own. It is read from there
  // and then removed, so it does not linger.
  const StoredTask task = TaskStore(TaskStore::DefaultFolder()).Load("nightly split");
  EXPECT_EQ(task.Definition.Actions.at(0).Path, script);
  TaskStore(TaskStore::DefaultFolder()).Remove("nightly split");
}

class TaskPropsTest : public TaskWindowsTest {
 protected:
  // Opens Properties on the task's row, lets fn act and press a button.
  void Properties(TTaskListForm* list, const std::string& name,
                  const std::function<void(TPropsDlg*)>& fn) {
    // Exactly one row is selected, because Properties is enabled for a single task only.
    test::Child<QTreeWidget>(list, "ListView")->clearSelection();
    Row(list, name)->setSelected(true);
    test::OnNextModal<TPropsDlg>([fn](TPropsDlg* d) {
      fn(d);
      // If fn left the dialog open, it is rejected so the modal loop ends.
      if (d->isVisible()) d->reject();
    });
    test::Child<QAction>(list, "acProperties")->trigger();
    // The test waits for the worker's save, so the caller can read the store right away.
    list->WaitIdle();
  }
};

TEST_F(TaskPropsTest, EditsAreReadBackOnReopening) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("daily", 1, [](TNewTaskWizard* w) {
                          test::Child<QTimeEdit>(w, "dailyTime")->setTime(QTime(6, 0));
                          // The daily schedule is switched to every N days, with N equal to 2.
                          test::Child<QRadioButton>(w, "everyNDays")->setChecked(true);
                          test::Child<QSpinBox>(w, "daysInterval")->setValue(2);
                        })));
  Properties(list.get(), "daily", [](TPropsDlg* d) {
    EXPECT_EQ(d->windowTitle(), "daily Properties");
    EXPECT_EQ(test::Child<QLineEdit>(d, "edtExecName")->text(), "/bin/true");
    EXPECT_TRUE(test::Child<QComboBox>(d, "cbSchedule")
                    ->currentText()
                    .startsWith("At 06:00:00 every 2 days"));
    EXPECT_TRUE(test::Child<QRadioButton>(d, "everyNDays")->isChecked());
    EXPECT_EQ(test::Child<QSpinBox>(d, "daysInterval")->value(), 2);
    EXPECT_TRUE(test::Child<QCheckBox>(d, "chkStopAfter")->isChecked());  // three days by default
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbStopAfter")->currentText(), "3 days");
    test::Child<QLineEdit>(d, "edtExecParameters")->setText("--verbose");
    test::Child<QPlainTextEdit>(d, "memComments")->setPlainText("made in a test");
    // Setting the text picks the combo entry with that label.
    test::Child<QComboBox>(d, "cmbStopAfter")->setCurrentText("8 hours");
    // Ticking restart-on-failure enables its combo, which defaults to 15 minutes.
    test::Child<QCheckBox>(d, "chkRestartOnFailure")->click();
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbRestartEvery")->currentText(), "15 minutes");
    test::Child<QSpinBox>(d, "seRestartCount")->setValue(3);
    test::Child<QSpinBox>(d, "daysInterval")->setValue(3);
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  Properties(list.get(), "daily", [](TPropsDlg* d) {
    EXPECT_EQ(test::Child<QLineEdit>(d, "edtExecParameters")->text(), "--verbose");
    EXPECT_EQ(test::Child<QPlainTextEdit>(d, "memComments")->toPlainText(), "made in a test");
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbStopAfter")->currentText(), "8 hours");
    EXPECT_TRUE(test::Child<QCheckBox>(d, "chkRestartOnFailure")->isChecked());
    EXPECT_EQ(test::Child<QSpinBox>(d, "seRestartCount")->value(), 3);
    EXPECT_EQ(test::Child<QSpinBox>(d, "daysInterval")->value(), 3);
    test::Child<QPushButton>(d, "btnCancel")->click();
  });
  // Durations are stored in ISO 8601 form: 8 hours is PT8H and 15 minutes is PT15M.
  const TaskDefinitionData def = TaskStore(store_).Load("daily").Definition;
  EXPECT_EQ(def.Settings.ExecutionTimeLimit, "PT8H");
  EXPECT_EQ(def.Settings.RestartInterval, "PT15M");
  EXPECT_EQ(def.Settings.RestartCount, 3);
  EXPECT_EQ(def.Triggers.at(0).DaysInterval, 3);
  // The list's Schedule column follows the saved interval of 3.
  EXPECT_TRUE(Row(list.get(), "daily")->text(1).startsWith("At 06:00:00 every 3 days"));
}

// The properties show a monthly schedule's days as lists of any days or
// weekdays, where the wizard chose one; both ways keep every day ticked.
TEST_F(TaskPropsTest, AMonthlyScheduleKeepsEveryDayTickedInItsWay) {
  // Each case makes a monthly task in one way, checks its list in the properties, ticks one more
  // row, and checks the stored day mask.
  struct Case {
    const char* name;
    WizardSteps details;
    const char* list;   // the way's list in the properties
    const char* other;  // the other way's list, out of use
    int shown;          // the row the wizard's choice ticked
    int added;          // the row ticked in the properties
    // This picks the trigger's mask for the case's way: days of the month, or days of the week.
    uint32_t (*days)(const TriggerDef&);
  } cases[] = {
      {"on the 15th",
       [](TNewTaskWizard* w) {
         // Day 15 appears as row 14, because the rows start at day 1.
         test::Child<QSpinBox>(w, "monthDay")->setValue(15);
         test::Child<QCheckBox>(w, "December")->setChecked(true);
       },
       "monthDays", "weekdays", 14, 0, [](const TriggerDef& t) { return t.DaysOfMonth; }},
      {"on second fridays",
       [](TNewTaskWizard* w) {
         test::Child<QRadioButton>(w, "byWeekday")->setChecked(true);
         test::Child<QComboBox>(w, "whichWeek")->setCurrentIndex(1);
         // Weekday index 5 ticks row 5 of the weekday list.
         test::Child<QComboBox>(w, "weekday")->setCurrentIndex(5);
         test::Child<QCheckBox>(w, "December")->setChecked(true);
       },
       "weekdays", "monthDays", 5, 1,
       [](const TriggerDef& t) { return static_cast<uint32_t>(t.DaysOfWeek); }},
  };
  auto list = OpenList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RunWizard(list.get(), Steps(c.name, 3, c.details)));
    Properties(list.get(), c.name, [&c](TPropsDlg* d) {
      auto* days = test::Child<QListWidget>(d, c.list);
      EXPECT_TRUE(days->isEnabled());
      EXPECT_FALSE(test::Child<QListWidget>(d, c.other)->isEnabled());
      for (int row = 0; row < days->count(); ++row) {
        // Only the row chosen in the wizard is ticked when the dialog opens.
        EXPECT_EQ(days->item(row)->checkState() == Qt::Checked, row == c.shown) << row;
      }
      // One more day is ticked, and January is added to the wizard's December.
      days->item(c.added)->setCheckState(Qt::Checked);
      test::Child<QCheckBox>(d, "January")->setChecked(true);
      test::Child<QPushButton>(d, "btnOK")->click();
    });
    const TaskDefinitionData def = TaskStore(store_).Load(c.name).Definition;
    // Both rows must end up as bits of the mask. For the 15th with row 0 added, the mask is (1u <<
    // 14) | (1u << 0).
    EXPECT_EQ(c.days(def.Triggers.at(0)), (1u << c.shown) | (1u << c.added));
    // The months must keep both the wizard's December and the January ticked here.
    EXPECT_EQ(def.Triggers.at(0).MonthsOfYear, 0x801);
  }
}

TEST_F(TaskPropsTest, ATaskNotBoundToTheLogonAsksForItsAccount) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("acct", 4, nullptr)));
  // The count is reset so that only the save made by this dialog is counted.
  sys_.crontab_opens = 0;
  Properties(list.get(), "acct", [](TPropsDlg* d) {
    // A startup task from the wizard has the logon flag set.
    ASSERT_EQ(test::Child<QListWidget>(d, "clbFlags")->item(tfvNeedLogon)->checkState(),
              Qt::Checked);
    // Unticking the logon flag means the task needs an account. The account dialog is hooked
    // before OK is pressed.
    test::Child<QListWidget>(d, "clbFlags")->item(tfvNeedLogon)->setCheckState(Qt::Unchecked);
    test::OnNextModal<TfrmTaskAccount>([](TfrmTaskAccount* a) {
      EXPECT_EQ(test::Child<QLineEdit>(a, "edUserName")->text(), "tester");
      // The system account is chosen, so the stored user becomes System.
      test::Child<QCheckBox>(a, "ckbUseSystem")->setChecked(true);
      test::Child<QPushButton>(a, "btnOK")->click();
    });
    test::Child<QPushButton>(d, "btnOK")->click();
    // OK closes the dialog once the account is given.
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(TaskStore(store_).Load("acct").Definition.Principal.UserId, "System");
  EXPECT_EQ(sys_.crontab_opens, 1);  // registered once, on OK
}

TEST_F(TaskPropsTest, TheListWaitsForAnOpenDialogBeforeFollowingTheStore) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("busy", 4, nullptr)));
  TaskStore store(store_);
  Properties(list.get(), "busy", [&](TPropsDlg* d) {
    // A run ends while the dialog is open: the item it edits stays.
    RunState state = store.LoadState("busy");
    state.LastRunTime = test::Local(2026, 12, 11, 7, 59);
    store.SaveState("busy", state);
    // The wait gives the list time to notice the store change. The row must still say Never while
    // the dialog edits that task.
    QTest::qWait(400);
    EXPECT_EQ(Row(list.get(), "busy")->text(3), "Never");
    test::Child<QPlainTextEdit>(d, "memComments")->setPlainText("still here");
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  // OK must save the comment even though the store changed underneath.
  EXPECT_EQ(store.Load("busy").Definition.Registration.Description, "still here");
  const QString expected = At(2026, 12, 11, 7, 59);
  // After the dialog closes, the list catches up with the run within about two seconds.
  for (int i = 0; i < 200 && Row(list.get(), "busy")->text(3) != expected; ++i) QTest::qWait(10);
  EXPECT_EQ(Row(list.get(), "busy")->text(3), expected);
}

TEST_F(TaskPropsTest, CancelWritesNothing) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("keep", 1, nullptr)));
  TaskStore store(store_);
  // The task file's bytes are taken before any edits, so Cancel can be checked byte for byte.
  const std::string before = test::ReadBytes(store.TaskFile("keep"));
  Properties(list.get(), "keep", [](TPropsDlg* d) {
    test::Child<QPlainTextEdit>(d, "memComments")->setPlainText("not kept");
    // The stop-after box is ticked by default, so this click clears it.
    test::Child<QCheckBox>(d, "chkStopAfter")->click();
    test::Child<QRadioButton>(d, "everyNDays")->setChecked(true);
    test::Child<QPushButton>(d, "btnCancel")->click();
  });
  // Cancel must leave the file exactly as it was.
  EXPECT_EQ(test::ReadBytes(store.TaskFile("keep")), before);
  Properties(list.get(), "keep", [](TPropsDlg* d) {
    // On reopening, the stored values show again: no comment, and stop-after still ticked.
    EXPECT_EQ(test::Child<QPlainTextEdit>(d, "memComments")->toPlainText(), "");
    EXPECT_TRUE(test::Child<QCheckBox>(d, "chkStopAfter")->isChecked());
  });
}

TEST_F(TaskPropsTest, UncheckingAnOptionClearsItsListAndSavesNoValue) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("opts", 4, nullptr)));
  Properties(list.get(), "opts", [](TPropsDlg* d) {
    // Toggled as a screen reader does it, without a click.
    EXPECT_TRUE(test::AccessibleToggle(test::Child<QCheckBox>(d, "chkStopAfter")));
    EXPECT_FALSE(test::Child<QCheckBox>(d, "chkStopAfter")->isChecked());
    // Unticking also empties the combo (index -1) and disables it, so no value is saved.
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbStopAfter")->currentIndex(), -1);
    EXPECT_FALSE(test::Child<QComboBox>(d, "cmbStopAfter")->isEnabled());
    EXPECT_TRUE(test::AccessibleToggle(test::Child<QCheckBox>(d, "chkDeleteAfter")));
    // Ticking delete-after fills in 180 days as its value.
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbDeleteAfter")->currentText(), "180 days");
    test::Child<QListWidget>(d, "clbFlags")
        ->item(tfvNeedLogon)
        ->setCheckState(Qt::Checked);  // no account question
    EXPECT_FALSE(test::Child<QComboBox>(d, "cmbIdleFor")->isEnabled());
    // The run-only-if-idle flag enables the idle-time combo.
    test::Child<QListWidget>(d, "clbFlags")->item(tfvRunOnlyIfIdle)->setCheckState(Qt::Checked);
    EXPECT_TRUE(test::Child<QComboBox>(d, "cmbIdleFor")->isEnabled());
    test::Child<QComboBox>(d, "cmbIdleFor")->setCurrentText("1 hour");
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  const TaskSettings s = TaskStore(store_).Load("opts").Definition.Settings;
  // An unticked stop-after is stored as an empty duration. The others are stored as P180D and
  // PT1H.
  EXPECT_EQ(s.ExecutionTimeLimit, "");
  EXPECT_EQ(s.DeleteExpiredTaskAfter, "P180D");
  EXPECT_EQ(s.Idle.WaitTimeout, "PT1H");
}

// A control out of use keeps the value it shows: turning the idle start off
// leaves its two durations as they were, stored and shown again.
TEST_F(TaskPropsTest, ADisabledListKeepsAndSavesTheValueItShows) {
  auto list = OpenList();
  ASSERT_TRUE(RunWizard(list.get(), Steps("idle", 4, nullptr)));
  Properties(list.get(), "idle", [](TPropsDlg* d) {
    test::Child<QListWidget>(d, "clbFlags")
        ->item(tfvNeedLogon)
        ->setCheckState(Qt::Checked);  // no account question
    // The idle flag is set and both idle durations are given values to keep.
    test::Child<QListWidget>(d, "clbFlags")->item(tfvRunOnlyIfIdle)->setCheckState(Qt::Checked);
    test::Child<QComboBox>(d, "cmbIdleFor")->setCurrentText("1 hour");
    test::Child<QComboBox>(d, "cmbIdleWait")->setCurrentText("10 minutes");
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  Properties(list.get(), "idle", [](TPropsDlg* d) {
    // Turning the idle flag off disables the combos but leaves their text in place.
    test::Child<QListWidget>(d, "clbFlags")->item(tfvRunOnlyIfIdle)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(test::Child<QComboBox>(d, "cmbIdleFor")->isEnabled());
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbIdleFor")->currentText(), "1 hour");
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  const TaskSettings s = TaskStore(store_).Load("idle").Definition.Settings;
  // The flag is stored off while both durations remain: cmbIdleFor is saved as WaitTimeout and
  // cmbIdleWait as IdleDuration.
  EXPECT_FALSE(s.RunOnlyIfIdle);
  EXPECT_EQ(s.Idle.WaitTimeout, "PT1H");
  EXPECT_EQ(s.Idle.IdleDuration, "PT10M");
  Properties(list.get(), "idle", [](TPropsDlg* d) {
    // On reopening, the disabled combos still show the kept values.
    EXPECT_FALSE(test::Child<QComboBox>(d, "cmbIdleWait")->isEnabled());
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbIdleFor")->currentText(), "1 hour");
    EXPECT_EQ(test::Child<QComboBox>(d, "cmbIdleWait")->currentText(), "10 minutes");
  });
}

// Edits made to one trigger survive picking another in the Schedule list:
// OK saves both, each with its own edits.
TEST_F(TaskPropsTest, EachTriggersEditsAreKeptUntilOk) {
  {
    // The first list lives only in this scope, so it is gone before the store is edited directly.
    auto list = OpenList();
    ASSERT_TRUE(RunWizard(list.get(), Steps("two", 1, [](TNewTaskWizard* w) {
                            test::Child<QTimeEdit>(w, "dailyTime")->setTime(QTime(6, 0));
                          })));
  }
  TaskStore store(store_);
  StoredTask task = store.Load("two");
  // The first trigger is copied, so the task has two identical daily triggers.
  task.Definition.Triggers.push_back(task.Definition.Triggers.at(0));
  store.Save(task);
  // A new list loads the two-trigger task from the store.
  auto list = OpenList();
  Properties(list.get(), "two", [](TPropsDlg* d) {
    ASSERT_EQ(test::Child<QComboBox>(d, "cbSchedule")->count(), 2);
    test::Child<QRadioButton>(d, "everyNDays")->setChecked(true);
    test::Child<QSpinBox>(d, "daysInterval")->setValue(2);
    // Switching to the second trigger keeps the first one's edits. The first entry's text already
    // shows every 2 days.
    test::Child<QComboBox>(d, "cbSchedule")->setCurrentIndex(1);
    EXPECT_EQ(test::Child<QComboBox>(d, "cbSchedule")->itemText(0).toStdString(),
              "1. At 06:00:00 every 2 days");
    EXPECT_TRUE(test::Child<QRadioButton>(d, "everyDay")->isChecked());  // the second one's own
    test::Child<QRadioButton>(d, "everyNDays")->setChecked(true);
    test::Child<QSpinBox>(d, "daysInterval")->setValue(5);
    test::Child<QComboBox>(d, "cbSchedule")->setCurrentIndex(0);
    // Going back to the first trigger shows its own interval of 2, not the 5 given to the second.
    EXPECT_EQ(test::Child<QSpinBox>(d, "daysInterval")->value(), 2);
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  const TaskDefinitionData def = TaskStore(store_).Load("two").Definition;
  ASSERT_EQ(def.Triggers.size(), 2u);
  EXPECT_EQ(def.Triggers[0].DaysInterval, 2);
  EXPECT_EQ(def.Triggers[1].DaysInterval, 5);
}

// Calls fn with the next modal dialog of type T other than `not_this`.
template <class T>
void OnNextOtherModal(QWidget* not_this, std::function<void(T*)> fn, int turns = 5000) {
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog != not_this) {
      fn(dialog);
    } else if (turns > 0) {
      OnNextOtherModal<T>(not_this, fn, turns - 1);
    }
  });
}

TEST_F(TaskPropsTest, TheFirstGenerationShowsItsProgramFlagsAndPagesAndSavesThem) {
  auto list = OpenList(true);
  test::OnNextModal<TNewTaskWizard>([](TNewTaskWizard* w) {
    // The first-generation wizard shows Advanced.
    EXPECT_FALSE(test::Child<QPushButton>(w, "btnAdvanced")->isHidden());
    test::Child<QLineEdit>(w, "edtApplicationName")->setText("/bin/true");
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QLineEdit>(w, "edtTaskName")->setText("old");
    test::Child<QComboBox>(w, "cmbPerform")->setCurrentIndex(1);
    test::Child<QPushButton>(w, "btnNext")->click();
    test::Child<QTimeEdit>(w, "dailyTime")->setTime(QTime(6, 0));
    test::Child<QPushButton>(w, "btnNext")->click();
    // This passes the details and account pages, so Advanced is pressed from the last page.
    test::Child<QPushButton>(w, "btnNext")->click();
    // Advanced: the schedule and settings pages of the work item.
    OnNextOtherModal<TPropsDlg>(nullptr, [](TPropsDlg* pages) {
      EXPECT_EQ(pages->windowTitle(), "old Properties");
      // The Advanced pages open as a properties dialog with only the schedule and settings tabs.
      EXPECT_EQ(test::Child<QTabWidget>(pages, "tabPages")->count(), 2);
      test::Child<QRadioButton>(pages, "everyNDays")->setChecked(true);
      test::Child<QSpinBox>(pages, "daysInterval")->setValue(4);
      test::Child<QPushButton>(pages, "btnOK")->click();
    });
    test::Child<QPushButton>(w, "btnAdvanced")->click();
    // The last page's label follows the schedule edited in the pages.
    EXPECT_TRUE(
        test::Child<QLabel>(w, "lblTaskNextTime")->text().startsWith("At 06:00:00 every 4 days"))
        << test::Child<QLabel>(w, "lblTaskNextTime")->text().toStdString();
    test::Child<QPushButton>(w, "btnNext")->click();
  });
  ASSERT_TRUE(list->ScheduleApplication(""));
  EXPECT_TRUE(Row(list.get(), "old")->text(1).startsWith("At 06:00:00 every 4 days"));

  Properties(list.get(), "old", [](TPropsDlg* d) {
    // The first-generation panel replaces the actions panel. The program is read-only, and an Edit
    // button opens the pages.
    EXPECT_TRUE(test::Child<QWidget>(d, "pnlTaskFirstGeneration")->isVisibleTo(d));
    EXPECT_FALSE(test::Child<QWidget>(d, "pnlActions")->isVisibleTo(d));
    EXPECT_EQ(test::Child<QLineEdit>(d, "edtApplication")->text(), "/bin/true");
    EXPECT_TRUE(test::Child<QLineEdit>(d, "edtApplication")->isReadOnly());
    EXPECT_FALSE(test::Child<QPushButton>(d, "btnEdit")->isHidden());
    EXPECT_EQ(test::Child<QListWidget>(d, "clbFlagsXP")->item(tfRunOnlyIfLoggedOn)->checkState(),
              Qt::Checked);
    EXPECT_FALSE(test::Child<QSpinBox>(d, "seIdleMinutes")->isEnabled());
    // Ticking start-only-if-idle enables the idle-minutes box.
    test::Child<QListWidget>(d, "clbFlagsXP")->item(tfStartOnlyIfIdle)->setCheckState(Qt::Checked);
    EXPECT_TRUE(test::Child<QSpinBox>(d, "seIdleMinutes")->isEnabled());
    test::Child<QSpinBox>(d, "seIdleMinutes")->setValue(25);
    test::Child<QLineEdit>(d, "edtParameters")->setText("-x");
    test::Child<QPlainTextEdit>(d, "memComments")->setPlainText("first generation");
    test::Child<QComboBox>(d, "cbPriority")->setCurrentIndex(2);
    // The pages are a second properties dialog opened over d, so d is excluded from the search.
    OnNextOtherModal<TPropsDlg>(d, [](TPropsDlg* pages) {
      // The pages show the settings as the dialog has them now.
      EXPECT_EQ(test::Child<QSpinBox>(pages, "seIdleMinutes")->value(), 25);
      test::Child<QSpinBox>(pages, "daysInterval")->setValue(5);
      test::Child<QPushButton>(pages, "btnOK")->click();
    });
    test::Child<QPushButton>(d, "btnEdit")->click();
    // The schedule combo shows the interval saved in the pages.
    EXPECT_TRUE(test::Child<QComboBox>(d, "cbSchedule")
                    ->currentText()
                    .startsWith("At 06:00:00 every 5 days"));
    test::Child<QPushButton>(d, "btnOK")->click();
  });
  Properties(list.get(), "old", [](TPropsDlg* d) {
    EXPECT_EQ(test::Child<QLineEdit>(d, "edtParameters")->text(), "-x");
    EXPECT_EQ(test::Child<QPlainTextEdit>(d, "memComments")->toPlainText(), "first generation");
    EXPECT_EQ(test::Child<QComboBox>(d, "cbPriority")->currentIndex(), 2);
    EXPECT_EQ(test::Child<QListWidget>(d, "clbFlagsXP")->item(tfStartOnlyIfIdle)->checkState(),
              Qt::Checked);
    EXPECT_EQ(test::Child<QSpinBox>(d, "seIdleMinutes")->value(), 25);
    EXPECT_TRUE(test::Child<QComboBox>(d, "cbSchedule")
                    ->currentText()
                    .startsWith("At 06:00:00 every 5 days"));
  });
}

// GetTimeIndex matches by length, not by text: P3D and PT72H both give index 6, and PT1H0M gives
// 0. A length with no entry, such as PT5H, or an empty string gives -1.
TEST(TaskDurationsTest, AStoredDurationFindsTheEntryAsLongAsIt) {
  const TDurationEntry stop[] = {{"1 hour", "PT1H"},  {"2 hours", "PT2H"},   {"4 hours", "PT4H"},
                                 {"8 hours", "PT8H"}, {"12 hours", "PT12H"}, {"1 day", "P1D"},
                                 {"3 days", "P3D"}};
  const std::pair<const char*, int> cases[] = {
      {"P3D", 6}, {"PT1H0M", 0}, {"PT72H", 6}, {"PT5H", -1}, {"", -1}};
  for (const auto& [duration, index] : cases) {
    EXPECT_EQ(GetTimeIndex(duration, stop), index) << duration;
  }
}

TEST_F(TaskPropsTest, TheAccountDialogNeverAsksForAPassword) {
  std::string user = "tester";
  test::OnNextModal<TfrmTaskAccount>([](TfrmTaskAccount* a) {
    EXPECT_FALSE(test::Child<QCheckBox>(a, "ckbUseSystem")->isChecked());
    EXPECT_TRUE(test::Child<QLineEdit>(a, "edUserName")->isEnabled());
    // Ticking the system account disables the user name field.
    test::Child<QCheckBox>(a, "ckbUseSystem")->setChecked(true);
    EXPECT_FALSE(test::Child<QLineEdit>(a, "edUserName")->isEnabled());
    test::Child<QPushButton>(a, "btnOK")->click();
  });
  ASSERT_TRUE(AskTaskAccount(&user));
  // Choosing the system account returns an empty user.
  EXPECT_EQ(user, "");
  user = "System";
  // A user of "System" opens the dialog with the system box already ticked.
  test::OnNextModal<TfrmTaskAccount>([](TfrmTaskAccount* a) {
    EXPECT_TRUE(test::Child<QCheckBox>(a, "ckbUseSystem")->isChecked());
    test::Child<QPushButton>(a, "btnCancel")->click();
  });
  EXPECT_FALSE(AskTaskAccount(&user));
  // Cancel leaves the user exactly as it was passed in.
  EXPECT_EQ(user, "System");
}

}  // namespace
}  // namespace lorvant
