#include "ui/TaskPropsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "schedcore/SchedUtils.h"
#include "taskscheduler/TaskItem.h"
#include "ui/Desktop.h"
#include "ui/Mnemonics.h"
#include "ui/TaskAccountDlg.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {
namespace {

// How long the computer must be idle, and how often a failed run restarts.
const TDurationEntry kUpToAnHour[] = {{"1 minute", "PT1M"},    {"5 minutes", "PT5M"},
                                      {"10 minutes", "PT10M"}, {"15 minutes", "PT15M"},
                                      {"30 minutes", "PT30M"}, {"1 hour", "PT1H"}};
const TDurationEntry kIdleWaitEntries[] = {{"0 minutes", "PT0M"},   {"1 minute", "PT1M"},
                                           {"5 minutes", "PT5M"},   {"10 minutes", "PT10M"},
                                           {"15 minutes", "PT15M"}, {"30 minutes", "PT30M"},
                                           {"1 hour", "PT1H"},      {"2 hours", "PT2H"}};
const TDurationEntry kStopEntries[] = {
    {"1 hour", "PT1H"},    {"2 hours", "PT2H"}, {"4 hours", "PT4H"}, {"8 hours", "PT8H"},
    {"12 hours", "PT12H"}, {"1 day", "P1D"},    {"3 days", "P3D"}};
const TDurationEntry kDeleteEntries[] = {{"Immediately", "PT0S"},
                                         {"30 days", "P30D"},
                                         {"90 days", "P90D"},
                                         {"180 days", "P180D"},
                                         {"365 days", "P365D"}};

const char* const kVistaFlagNames[] = {"Allow task to be run on demand",
                                       "Force stop runing task",
                                       "Start if the computer is on AC power",
                                       "Stop if switches to battery power",
                                       "Enabled",
                                       "Hiden",
                                       "Start if the computer is idle",
                                       "Stop on idle end",
                                       "Restart if the idle resume",
                                       "Start if the connection Avaible",
                                       "Start as soon as possible",
                                       "Wake the computer to run task",
                                       "Start Only when user logged on"};

QComboBox* DurationList(std::span<const TDurationEntry> entries, const char* initial,
                        const char* name, QWidget* parent) {
  auto* list = new QComboBox(parent);
  for (const TDurationEntry& e : entries) list->addItem(e.text, QString(e.iso));
  list->setCurrentText(initial);
  list->setAccessibleName(name);
  return list;
}

// The list's duration; none while it shows no entry.
std::string Duration(const QComboBox* list) {
  return list->currentIndex() < 0 ? "" : list->currentData().toString().toStdString();
}

QListWidget* CheckList(const QStringList& entries, const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setAccessibleName(name);
  for (const QString& e : entries) {
    auto* item = new QListWidgetItem(e, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  return list;
}

bool Checked(QListWidget* list, int row) { return list->item(row)->checkState() == Qt::Checked; }

void SetChecked(QListWidget* list, int row, bool on) {
  list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

int GetTimeIndex(const std::string& duration, std::span<const TDurationEntry> entries) {
  if (duration.empty()) return -1;
  const uint32_t minutes = IsoDurationToMinutes(duration);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (IsoDurationToMinutes(entries[i].iso) == minutes) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TPropsDlg::TPropsDlg(TTaskItem* item, Layout kind, QWidget* parent)
    : QDialog(parent), item_(item), layout_(kind) {
  tabPages = new QTabWidget(this);
  QWidget* task = BuildTaskTab();
  QWidget* schedule = BuildScheduleTab();
  QWidget* settings = BuildSettingsTab();
  QWidget* custom = BuildCustomTab();
  if (layout_ != Layout::kSchedulePages) tabPages->addTab(task, "Task");
  tabPages->addTab(schedule, "Schedule");
  tabPages->addTab(settings, "Settings");
  if (layout_ != Layout::kSchedulePages) tabPages->addTab(custom, "Custom");
  if (layout_ == Layout::kSchedulePages) {
    // The pages show no task or custom tab; the dialog still owns them.
    for (QWidget* unused : {task, custom}) {
      unused->setParent(this);
      unused->hide();
    }
  }
  tabPages->setCurrentIndex(0);
  const bool first = FirstGeneration();
  pnlTaskFirstGeneration->setVisible(first);
  pnlActions->setVisible(!first);
  pnlSettingsFirstGeneration->setVisible(first);
  pnlSettings->setVisible(!first);
  memBinaryData->setVisible(first);
  btnEdit->setVisible(layout_ == Layout::kFirstGeneration);
  pnlTrigger->setVisible(layout_ != Layout::kFirstGeneration);
  btnOK = new QPushButton("OK", this);
  btnCancel = new QPushButton("Cancel", this);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &TPropsDlg::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabPages, 1);
  layout->addLayout(buttons);
  AssignMnemonics(this);
  resize(sizeHint().expandedTo(QSize(520, 480)));
}

QWidget* TPropsDlg::BuildTaskTab() {
  auto* tab = new QWidget();
  BuildFirstGenerationPanel(tab);

  pnlActions = new QWidget(tab);
  QWidget* page = pnlActions;
  tblActions = new QTableWidget(0, 2, page);
  tblActions->setHorizontalHeaderLabels({"Action", "Details"});
  tblActions->setColumnWidth(
      0, std::max(100, tblActions->fontMetrics().horizontalAdvance("Start a programm") + 16));
  tblActions->setColumnWidth(1, 180);
  tblActions->horizontalHeader()->setStretchLastSection(true);
  tblActions->verticalHeader()->hide();
  tblActions->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblActions->setSelectionMode(QAbstractItemView::SingleSelection);
  tblActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblActions->setAccessibleName("Actions");
  tblActions->setMaximumHeight(120);
  connect(tblActions, &QTableWidget::currentCellChanged, this,
          [this](int row) { ActionRowChosen(row); });

  pnlAction = new QStackedWidget(page);
  BuildActionPanels();
  pnlAction->addWidget(pnlExec);
  pnlAction->addWidget(pnlEmail);
  pnlAction->addWidget(pnlMessage);
  ckbVistaHighestPrivileges = new QCheckBox("Run with highest privileges", page);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tblActions);
  layout->addWidget(pnlAction, 1);
  layout->addWidget(ckbVistaHighestPrivileges);
  auto* tab_layout = new QVBoxLayout(tab);
  tab_layout->addWidget(pnlTaskFirstGeneration);
  tab_layout->addWidget(pnlActions, 1);
  tab_layout->addStretch(0);
  return tab;
}

// The first generation's task: its program, parameters and folder.
void TPropsDlg::BuildFirstGenerationPanel(QWidget* tab) {
  pnlTaskFirstGeneration = new QWidget(tab);
  edtTaskName = new QLineEdit(pnlTaskFirstGeneration);
  edtTaskName->setReadOnly(true);
  edtTaskName->setAccessibleName("Task name");
  imgIcon = new QLabel(pnlTaskFirstGeneration);
  edtApplication = new QLineEdit(pnlTaskFirstGeneration);
  edtApplication->setReadOnly(true);
  btnBrowseXP = new QPushButton("&Browse...", pnlTaskFirstGeneration);
  edtParameters = new QLineEdit(pnlTaskFirstGeneration);
  edtWorkDir = new QLineEdit(pnlTaskFirstGeneration);
  edtCreator = new QLineEdit(pnlTaskFirstGeneration);
  {
    auto* name_row = new QHBoxLayout();
    name_row->addWidget(imgIcon);
    name_row->addWidget(edtTaskName, 1);
    auto* app_row = new QHBoxLayout();
    app_row->addWidget(edtApplication, 1);
    app_row->addWidget(btnBrowseXP);
    auto* form = new QFormLayout(pnlTaskFirstGeneration);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(name_row);
    form->addRow(BuddyLabel("&Application:", edtApplication, pnlTaskFirstGeneration), app_row);
    form->addRow(BuddyLabel("&Parameters:", edtParameters, pnlTaskFirstGeneration), edtParameters);
    form->addRow(BuddyLabel("&Work Dir:", edtWorkDir, pnlTaskFirstGeneration), edtWorkDir);
    form->addRow(BuddyLabel("&Creator:", edtCreator, pnlTaskFirstGeneration), edtCreator);
  }
  connect(btnBrowseXP, &QPushButton::clicked, this, [this] {
    const std::string file =
        Desktop().OpenFileName(this, "Shell scripts (*.sh)|*.sh|All Files (*.*)|*", "",
                               edtApplication->text().toStdString());
    if (file.empty()) return;
    edtApplication->setText(QString::fromStdString(file));
    imgIcon->setPixmap(FileIconByName(file).pixmap(32, 32));
  });
}

// The second generation's actions: a program, an e-mail, a message.
void TPropsDlg::BuildActionPanels() {
  pnlExec = new QWidget();
  edtExecName = new QLineEdit(pnlExec);
  edtExecParameters = new QLineEdit(pnlExec);
  edtExecStartIn = new QLineEdit(pnlExec);
  btnBrowse = new QPushButton("Browse...", pnlExec);
  {
    auto* name_row = new QHBoxLayout();
    name_row->addWidget(edtExecName, 1);
    name_row->addWidget(btnBrowse);
    auto* form = new QFormLayout(pnlExec);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(BuddyLabel("&Name:", edtExecName, pnlExec), name_row);
    form->addRow(BuddyLabel("&Parameters:", edtExecParameters, pnlExec), edtExecParameters);
    form->addRow(BuddyLabel("&Start in:", edtExecStartIn, pnlExec), edtExecStartIn);
  }
  connect(btnBrowse, &QPushButton::clicked, this, [this] {
    const std::string file = Desktop().OpenFileName(
        this, "Shell scripts (*.sh)|*.sh|All Files (*.*)|*", "", edtExecName->text().toStdString());
    if (!file.empty()) edtExecName->setText(QString::fromStdString(file));
  });
  pnlEmail = new QWidget();
  edtMailFrom = new QLineEdit(pnlEmail);
  edtMailTo = new QLineEdit(pnlEmail);
  edtMailSubject = new QLineEdit(pnlEmail);
  edtMailServer = new QLineEdit(pnlEmail);
  memMailMessage = new QPlainTextEdit(pnlEmail);
  memMailMessage->setTabChangesFocus(true);
  {
    auto* form = new QFormLayout(pnlEmail);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(BuddyLabel("&From:", edtMailFrom, pnlEmail), edtMailFrom);
    form->addRow(BuddyLabel("&To:", edtMailTo, pnlEmail), edtMailTo);
    form->addRow(BuddyLabel("&Subject:", edtMailSubject, pnlEmail), edtMailSubject);
    form->addRow(BuddyLabel("SMT&P Server:", edtMailServer, pnlEmail), edtMailServer);
    form->addRow(BuddyLabel("&Message:", memMailMessage, pnlEmail), memMailMessage);
  }
  pnlMessage = new QWidget();
  edtMessTitle = new QLineEdit(pnlMessage);
  memMessText = new QPlainTextEdit(pnlMessage);
  memMessText->setTabChangesFocus(true);
  {
    auto* form = new QFormLayout(pnlMessage);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(BuddyLabel("&Title:", edtMessTitle, pnlMessage), edtMessTitle);
    form->addRow(BuddyLabel("&Message:", memMessText, pnlMessage), memMessText);
  }
}

QWidget* TPropsDlg::BuildScheduleTab() {
  auto* page = new QWidget();
  lblNextRunTime = new QLabel(page);
  lblLastRunTime = new QLabel(page);
  cbSchedule = new QComboBox(page);
  connect(cbSchedule, &QComboBox::currentIndexChanged, this, &TPropsDlg::cbScheduleChange);

  pnlTrigger = new QStackedWidget(page);
  BuildOncePanel();
  BuildDailyPanel();
  BuildWeeklyPanel();
  BuildMonthlyPanel();
  for (QWidget* p : {pnlNone, pnlOnce, pnlDaily, pnlWeekly, pnlMonthly}) pnlTrigger->addWidget(p);

  auto* form = new QFormLayout();
  form->addRow(new QLabel("Next Run Time:", page), lblNextRunTime);
  form->addRow(new QLabel("Last Run Time:", page), lblLastRunTime);
  btnEdit = new QPushButton("&Edit...", page);
  connect(btnEdit, &QPushButton::clicked, this, &TPropsDlg::btnEditClick);
  auto* schedule_row = new QHBoxLayout();
  schedule_row->addWidget(cbSchedule, 1);
  schedule_row->addWidget(btnEdit);
  form->addRow(BuddyLabel("&Schedule:", cbSchedule, page), schedule_row);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(pnlTrigger, 1);
  return page;
}

void TPropsDlg::BuildOncePanel() {
  pnlNone = new QWidget();
  pnlOnce = new QWidget();
  dtOnceTime = new QTimeEdit(pnlOnce);
  dtOnceDate = new QDateEdit(pnlOnce);
  {
    auto* form = new QFormLayout(pnlOnce);
    form->addRow(BuddyLabel("Start &time:", dtOnceTime, pnlOnce), dtOnceTime);
    form->addRow(BuddyLabel("Start &date:", dtOnceDate, pnlOnce), dtOnceDate);
  }
}

void TPropsDlg::BuildDailyPanel() {
  pnlDaily = new QWidget();
  dtDailyTime = new QTimeEdit(pnlDaily);
  dtDailyDate = new QDateEdit(pnlDaily);
  rbEveryDay = new QRadioButton("Every d&ay", pnlDaily);
  rbEvery = new QRadioButton("&Every", pnlDaily);
  seDailyInterval = new QSpinBox(pnlDaily);
  seDailyInterval->setRange(1, 255);
  seDailyInterval->setAccessibleName("Every how many days");
  rbEveryDay->setChecked(true);
  seDailyInterval->setEnabled(false);
  connect(rbEvery, &QRadioButton::toggled, seDailyInterval, &QWidget::setEnabled);
  {
    auto* every = new QHBoxLayout();
    every->addWidget(rbEvery);
    every->addWidget(seDailyInterval);
    every->addWidget(new QLabel("days", pnlDaily));
    every->addStretch(1);
    auto* perform = new QVBoxLayout();
    perform->addWidget(rbEveryDay);
    perform->addLayout(every);
    auto* form = new QFormLayout(pnlDaily);
    form->addRow(BuddyLabel("Start &time:", dtDailyTime, pnlDaily), dtDailyTime);
    auto* perform_label = new QLabel("Perform this task:", pnlDaily);
    perform_label->setBuddy(rbEveryDay);
    form->addRow(perform_label, perform);
    form->addRow(BuddyLabel("Start &date:", dtDailyDate, pnlDaily), dtDailyDate);
  }
}

void TPropsDlg::BuildWeeklyPanel() {
  pnlWeekly = new QWidget();
  dtWeeklyTime = new QTimeEdit(pnlWeekly);
  seWeekInterval = new QSpinBox(pnlWeekly);
  seWeekInterval->setRange(1, 52);
  seWeekInterval->setAccessibleName("Every how many weeks");
  {
    auto* days = new QGridLayout();
    cbWeekDays = MakeWeekdayBoxes(pnlWeekly, days);
    auto* every = new QHBoxLayout();
    auto* every_label = new QLabel("Every", pnlWeekly);
    every_label->setBuddy(seWeekInterval);
    every->addWidget(every_label);
    every->addWidget(seWeekInterval);
    every->addWidget(new QLabel("weeks", pnlWeekly));
    every->addStretch(1);
    auto* form = new QFormLayout(pnlWeekly);
    form->addRow(BuddyLabel("Start &time:", dtWeeklyTime, pnlWeekly), dtWeeklyTime);
    form->addRow(every);
    form->addRow(new QLabel("Select the week day below:", pnlWeekly));
    form->addRow(days);
  }
}

void TPropsDlg::BuildMonthlyPanel() {
  pnlMonthly = new QWidget();
  dtMonthlyTime = new QTimeEdit(pnlMonthly);
  rbMonthlyDate = new QRadioButton("&Day", pnlMonthly);
  QStringList days;
  for (int d = 1; d <= 31; ++d) days << QString::number(d);
  clbMonthDays = CheckList(days, "Days of the month", pnlMonthly);
  clbMonthDays->setFlow(QListView::LeftToRight);
  clbMonthDays->setWrapping(true);
  clbMonthDays->setMaximumHeight(90);
  rbMonthlyDow = new QRadioButton("T&he", pnlMonthly);
  cbWhichWeek = new QComboBox(pnlMonthly);
  cbWhichWeek->addItems({"First", "Second", "Third", "Forth", "Last"});
  cbWhichWeek->setAccessibleName("Week of the month");
  clbWeekDays =
      CheckList({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                "Days of the week", pnlMonthly);
  clbWeekDays->setFlow(QListView::LeftToRight);
  clbWeekDays->setWrapping(true);
  clbWeekDays->setMaximumHeight(60);
  {
    auto* months = new QGridLayout();
    cbMonths = MakeMonthBoxes(pnlMonthly, months);
    auto* dow = new QHBoxLayout();
    dow->addWidget(rbMonthlyDow);
    dow->addWidget(cbWhichWeek);
    dow->addStretch(1);
    auto* form = new QFormLayout(pnlMonthly);
    form->addRow(BuddyLabel("Start &time:", dtMonthlyTime, pnlMonthly), dtMonthlyTime);
    form->addRow(rbMonthlyDate, clbMonthDays);
    form->addRow(dow);
    form->addRow(clbWeekDays);
    form->addRow(new QLabel("of the month(s):", pnlMonthly));
    form->addRow(months);
  }
}

QWidget* TPropsDlg::BuildSettingsTab() {
  auto* tab = new QWidget();
  pnlSettingsFirstGeneration = new QWidget(tab);
  clbFlagsXP = CheckList(
      {"Interactive", "Delete When Done", "Disabled", "Hidden", "Run Only If Logged On",
       "Start Only If Idle", "System Required", "Kill On Idle End", "Restart On Idle Resume",
       "Dont Start If On Batteries", "Kill If Going On Batteries", "Run If Connected To Internet"},
      "Flags", pnlSettingsFirstGeneration);
  connect(clbFlagsXP, &QListWidget::itemChanged, this, &TPropsDlg::RefreshIdleFields);
  cbPriority = new QComboBox(pnlSettingsFirstGeneration);
  cbPriority->addItems({"Idle", "Normal", "High", "Real Time"});
  seIdleMinutes = new QSpinBox(pnlSettingsFirstGeneration);
  seIdleWait = new QSpinBox(pnlSettingsFirstGeneration);
  for (QSpinBox* box : {seIdleMinutes, seIdleWait}) {
    box->setRange(0, 10000);
    box->setSuffix(" minute(s)");
  }
  {
    auto* idle = new QGroupBox(" Idle Time: ", pnlSettingsFirstGeneration);
    auto* idle_form = new QFormLayout(idle);
    auto* minimum = new QLabel("Minimum idle time:", idle);
    minimum->setBuddy(seIdleMinutes);
    seIdleMinutes->setAccessibleName("Minimum idle time");
    auto* wait = new QLabel("Wait for idle-time:", idle);
    wait->setBuddy(seIdleWait);
    seIdleWait->setAccessibleName("Wait for idle-time");
    idle_form->addRow(minimum, seIdleMinutes);
    idle_form->addRow(wait, seIdleWait);
    auto* layout = new QVBoxLayout(pnlSettingsFirstGeneration);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuddyLabel("&Flags:", clbFlagsXP, pnlSettingsFirstGeneration));
    layout->addWidget(clbFlagsXP, 1);
    auto* priority = new QFormLayout();
    priority->addRow(BuddyLabel("P&riority:", cbPriority, pnlSettingsFirstGeneration), cbPriority);
    layout->addLayout(priority);
    layout->addWidget(idle);
  }

  pnlSettings = new QWidget(tab);
  QWidget* page = pnlSettings;
  QStringList flags;
  for (const char* f : kVistaFlagNames) flags << f;
  clbFlags = CheckList(flags, "Flags", page);
  connect(clbFlags, &QListWidget::itemChanged, this, [this] { RefreshStates(); });
  cmbIdleFor = DurationList(kUpToAnHour, "15 minutes", "Start if the computer is idle for", page);
  cmbIdleWait = DurationList(kIdleWaitEntries, "15 minutes", "Wait idle for", page);
  auto* idle = new QGroupBox(" Idle ", page);
  {
    auto* form = new QFormLayout(idle);
    auto* idle_label = new QLabel("Start if the computer is idle for", idle);
    idle_label->setBuddy(cmbIdleFor);
    auto* wait_label = new QLabel("Wait idle for", idle);
    wait_label->setBuddy(cmbIdleWait);
    form->addRow(idle_label, cmbIdleFor);
    form->addRow(wait_label, cmbIdleWait);
  }
  chkRestartOnFailure = new QCheckBox("If task fails, restart every", page);
  cmbRestartEvery = DurationList(kUpToAnHour, "15 minutes", "Restart every", page);
  seRestartCount = new QSpinBox(page);
  seRestartCount->setRange(0, 1000);
  seRestartCount->setAccessibleName("Attempt to restart up to");
  chkStopAfter = new QCheckBox("Stop the task, if it runs longer than", page);
  cmbStopAfter = DurationList(kStopEntries, "12 hours", "Stop after", page);
  chkDeleteAfter = new QCheckBox("If the task not scheduled to run again, delete after", page);
  cmbDeleteAfter = DurationList(kDeleteEntries, "90 days", "Delete after", page);
  connect(chkRestartOnFailure, &QCheckBox::toggled, this,
          [this] { CheckBoxClicked(chkRestartOnFailure, cmbRestartEvery); });
  connect(chkStopAfter, &QCheckBox::toggled, this,
          [this] { CheckBoxClicked(chkStopAfter, cmbStopAfter); });
  connect(chkDeleteAfter, &QCheckBox::toggled, this,
          [this] { CheckBoxClicked(chkDeleteAfter, cmbDeleteAfter); });

  auto* grid = new QGridLayout();
  grid->addWidget(chkRestartOnFailure, 0, 0);
  grid->addWidget(cmbRestartEvery, 0, 1);
  auto* count_label = new QLabel("Attempt to restart up to", page);
  count_label->setBuddy(seRestartCount);
  grid->addWidget(count_label, 1, 0);
  grid->addWidget(seRestartCount, 1, 1);
  grid->addWidget(chkStopAfter, 2, 0);
  grid->addWidget(cmbStopAfter, 2, 1);
  grid->addWidget(chkDeleteAfter, 3, 0);
  grid->addWidget(cmbDeleteAfter, 3, 1);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* flags_label = new QLabel("Flags", page);
  flags_label->setBuddy(clbFlags);
  layout->addWidget(flags_label);
  layout->addWidget(clbFlags, 1);
  layout->addWidget(idle);
  layout->addLayout(grid);
  auto* tab_layout = new QVBoxLayout(tab);
  tab_layout->addWidget(pnlSettingsFirstGeneration, 1);
  tab_layout->addWidget(pnlSettings, 1);
  return tab;
}

QWidget* TPropsDlg::BuildCustomTab() {
  auto* page = new QWidget();
  memComments = new QPlainTextEdit(page);
  memComments->setTabChangesFocus(true);
  memBinaryData = new QPlainTextEdit(page);
  memBinaryData->setTabChangesFocus(true);
  auto* binary_label = BuddyLabel("&Binary Data:", memBinaryData, page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(BuddyLabel("&Comments:", memComments, page));
  layout->addWidget(memComments, 1);
  layout->addWidget(binary_label);
  layout->addWidget(memBinaryData, 1);
  binary_label->setVisible(FirstGeneration());
  return page;
}

void TPropsDlg::CheckBoxClicked(QCheckBox* box, QComboBox* list) {
  if (refreshing_) return;
  list->setCurrentIndex(box->isChecked() ? 3 : -1);
  RefreshStates();
}

void TPropsDlg::RefreshStates() {
  if (refreshing_) return;
  refreshing_ = true;
  // An option is on while its list shows an entry; its box follows.
  const bool restart = cmbRestartEvery->currentIndex() >= 0;
  cmbRestartEvery->setEnabled(restart);
  seRestartCount->setEnabled(restart);
  chkRestartOnFailure->setChecked(restart);
  const bool stop = cmbStopAfter->currentIndex() >= 0;
  cmbStopAfter->setEnabled(stop);
  chkStopAfter->setChecked(stop);
  const bool expire = cmbDeleteAfter->currentIndex() >= 0;
  cmbDeleteAfter->setEnabled(expire);
  chkDeleteAfter->setChecked(expire);
  const bool idle = Checked(clbFlags, tfvRunOnlyIfIdle);
  cmbIdleFor->setEnabled(idle);
  cmbIdleWait->setEnabled(idle);
  for (int f : {tfvStopOnIdleEnd, tfvRestartOnIdle}) {
    QListWidgetItem* entry = clbFlags->item(f);
    entry->setFlags(idle ? entry->flags() | Qt::ItemIsEnabled
                         : entry->flags() & ~Qt::ItemIsEnabled);
  }
  refreshing_ = false;
}

void TPropsDlg::Load() {
  LoadContents();
  FocusFirstField();
}

void TPropsDlg::FocusFirstField() {
  QWidget* first = nullptr;
  if (layout_ == Layout::kSchedulePages) {
    first = cbSchedule;
  } else if (layout_ == Layout::kFirstGeneration) {
    first = edtParameters;  // name and program are changed elsewhere
  } else if (pnlAction->isVisibleTo(this) && pnlAction->currentWidget() != nullptr) {
    first = pnlAction->currentWidget()->findChild<QLineEdit*>();
  }
  (first != nullptr ? first : tblActions)->setFocus();
}

void TPropsDlg::LoadContents() {
  if (FirstGeneration()) {
    LoadFirstGeneration();
    return;
  }
  setWindowTitle(QString::fromStdString(FormatText("%s Properties", item_->Name())));
  const TTaskVistaFlags flags = item_->GetVistaFlags();
  for (int i = 0; i < 13; ++i) SetChecked(clbFlags, i, (flags & (1u << i)) != 0);

  std::vector<std::string> descriptions, kinds;
  std::vector<int> types;
  item_->GetTasksLists(&descriptions, &kinds, &types);
  tblActions->blockSignals(true);
  tblActions->setRowCount(static_cast<int>(kinds.size()));
  for (size_t i = 0; i < kinds.size(); ++i) {
    auto* kind = new QTableWidgetItem(QString::fromStdString(kinds[i]));
    kind->setData(Qt::UserRole, types[i]);
    tblActions->setItem(static_cast<int>(i), 0, kind);
    tblActions->setItem(static_cast<int>(i), 1,
                        new QTableWidgetItem(QString::fromStdString(descriptions[i])));
  }
  tblActions->blockSignals(false);
  current_row_ = -1;
  if (!kinds.empty()) {
    tblActions->setCurrentCell(0, 0);
    ActionRowChosen(0);
  }
  pnlAction->setVisible(!kinds.empty());

  const std::vector<std::string> times = item_->GetTimeProperties();
  cmbStopAfter->setCurrentIndex(GetTimeIndex(times[0], kStopEntries));
  cmbRestartEvery->setCurrentIndex(GetTimeIndex(times[1], kUpToAnHour));
  if (!times[2].empty()) seRestartCount->setValue(QString::fromStdString(times[2]).toInt());
  cmbDeleteAfter->setCurrentIndex(GetTimeIndex(times[3], kDeleteEntries));
  cmbIdleFor->setCurrentIndex(GetTimeIndex(times[4], kUpToAnHour));
  cmbIdleWait->setCurrentIndex(GetTimeIndex(times[5], kIdleWaitEntries));

  LoadScheduleInfo();
  memComments->setPlainText(QString::fromStdString(item_->GetComment()));
  const bool admin = UserIsRoot();
  ckbVistaHighestPrivileges->setEnabled(admin);
  ckbVistaHighestPrivileges->setChecked(admin && item_->TaskDefinition()->Principal.RunLevel == 1);
  if (!admin) {
    ckbVistaHighestPrivileges->setToolTip("Only root can run a task with highest privileges.");
  }
  RefreshStates();
}

void TPropsDlg::LoadScheduleInfo() {
  lblLastRunTime->setText(LongDateTimeText(item_->GetMostRecentRunTime()));
  lblNextRunTime->setText(LongDateTimeText(item_->GetNextRunTime()));
  std::vector<std::string> strings;
  item_->GetTriggers()->GetTriggerStrings(&strings);
  cbSchedule->blockSignals(true);
  cbSchedule->clear();
  shown_trigger_ = -1;  // the pickers show none of the new list yet
  for (const std::string& s : strings) cbSchedule->addItem(QString::fromStdString(s));
  cbSchedule->blockSignals(false);
  cbSchedule->setCurrentIndex(strings.empty() ? -1 : 0);
  cbScheduleChange();
}

void TPropsDlg::cbScheduleChange() {
  const int index = cbSchedule->currentIndex();
  // The trigger left keeps its edits until OK or Cancel.
  if (shown_trigger_ >= 0 && shown_trigger_ != index) SaveTrigger(shown_trigger_);
  shown_trigger_ = index;
  pnlTrigger->setCurrentWidget(pnlNone);
  TTriggers* triggers = item_->GetTriggers();
  if (index < 0 || index >= triggers->Count()) return;
  TTrigger* trigger = triggers->GetItem(index);
  QDateTime start = ToQDateTime(trigger->GetStartVistaDateTime());
  // A first-generation trigger keeps its start time apart from its date.
  if (FirstGeneration()) start.setTime(ToQDateTime(trigger->GetStartTime()).time());
  switch (trigger->GetTriggerType()) {
    case ttOnce:
      pnlTrigger->setCurrentWidget(pnlOnce);
      dtOnceDate->setDate(start.date());
      dtOnceTime->setTime(start.time());
      break;
    case ttDaily: {
      pnlTrigger->setCurrentWidget(pnlDaily);
      dtDailyDate->setDate(start.date());
      dtDailyTime->setTime(start.time());
      const int interval = trigger->GetDailyTrigger().Type.Daily.DaysInterval;
      (interval == 1 ? rbEveryDay : rbEvery)->setChecked(true);
      seDailyInterval->setValue(interval);
      break;
    }
    case ttWeekly: {
      pnlTrigger->setCurrentWidget(pnlWeekly);
      dtWeeklyTime->setTime(start.time());
      const TaskTriggerRecord r = trigger->GetWeeklyTrigger();
      SetWeekdayMask(cbWeekDays, r.Type.Weekly.rgfDaysOfTheWeek);
      seWeekInterval->setValue(r.Type.Weekly.WeeksInterval);
      break;
    }
    case ttMonthlyDate:
    case ttMonthlyDow: {
      pnlTrigger->setCurrentWidget(pnlMonthly);
      const bool by_date = trigger->GetTriggerType() == ttMonthlyDate;
      rbMonthlyDate->setChecked(by_date);
      rbMonthlyDow->setChecked(!by_date);
      rbMonthlyDate->setEnabled(by_date);
      rbMonthlyDow->setEnabled(!by_date);
      clbMonthDays->setEnabled(by_date);
      cbWhichWeek->setEnabled(!by_date);
      clbWeekDays->setEnabled(!by_date);
      dtMonthlyTime->setTime(start.time());
      if (by_date) {
        const TaskTriggerRecord r = trigger->GetMonthlyTrigger();
        SetMonthMask(cbMonths, r.Type.MonthlyDate.rgfMonths);
        for (int d = 0; d < 31; ++d) {
          SetChecked(clbMonthDays, d, (r.Type.MonthlyDate.rgfDays & (1u << d)) != 0);
        }
      } else {
        const TaskTriggerRecord r = trigger->GetMonthlyDOWTrigger();
        SetMonthMask(cbMonths, r.Type.MonthlyDOW.rgfMonths);
        cbWhichWeek->setCurrentIndex(r.Type.MonthlyDOW.wWhichWeek - 1);
        for (int d = 0; d < 7; ++d) {
          SetChecked(clbWeekDays, d, (r.Type.MonthlyDOW.rgfDaysOfTheWeek & (1u << d)) != 0);
        }
      }
      break;
    }
    default:
      break;
  }
}

void TPropsDlg::LoadAction(int row) {
  item_->SetCurrentAction(row + 1);
  const int kind = ActionAt(row);
  if (kind == kActionExec) {
    edtExecName->setText(QString::fromStdString(item_->GetApplicationName()));
    edtExecParameters->setText(QString::fromStdString(item_->GetParameters()));
    edtExecStartIn->setText(QString::fromStdString(item_->GetWorkingDirectory()));
  } else if (kind == kActionEmail) {
    edtMailFrom->setText(QString::fromStdString(item_->GetMailSendFrom()));
    edtMailTo->setText(QString::fromStdString(item_->GetMailSendTo()));
    edtMailSubject->setText(QString::fromStdString(item_->GetMailSubject()));
    memMailMessage->setPlainText(QString::fromStdString(item_->GetMailContent()));
    edtMailServer->setText(QString::fromStdString(item_->GetMailServer()));
  } else if (kind == kActionShowMessage) {
    edtMessTitle->setText(QString::fromStdString(item_->GetMessTitle()));
    memMessText->setPlainText(QString::fromStdString(item_->GetMessText()));
  }
}

void TPropsDlg::SaveAction(int row) {
  item_->SetCurrentAction(row + 1);
  const int kind = ActionAt(row);
  if (kind == kActionExec) {
    item_->SetApplicationName(edtExecName->text().toStdString());
    item_->SetParameters(edtExecParameters->text().toStdString());
    item_->SetWorkingDirectory(edtExecStartIn->text().toStdString());
  } else if (kind == kActionEmail) {
    item_->SetMailSendFrom(edtMailFrom->text().toStdString());
    item_->SetMailSendTo(edtMailTo->text().toStdString());
    item_->SetMailSubject(edtMailSubject->text().toStdString());
    item_->SetMailContent(memMailMessage->toPlainText().toStdString());
    item_->SetMailServer(edtMailServer->text().toStdString());
  } else if (kind == kActionShowMessage) {
    item_->SetMessTitle(edtMessTitle->text().toStdString());
    item_->SetMessText(memMessText->toPlainText().toStdString());
  }
}

void TPropsDlg::ShowAction(int row) {
  const int kind = ActionAt(row);
  pnlAction->setCurrentWidget(kind == kActionEmail         ? pnlEmail
                              : kind == kActionShowMessage ? pnlMessage
                                                           : pnlExec);
}

int TPropsDlg::ActionAt(int row) const {
  return tblActions->item(row, 0)->data(Qt::UserRole).toInt();
}

void TPropsDlg::ActionRowChosen(int row) {
  if (row < 0 || row >= tblActions->rowCount() || row == current_row_) return;
  if (current_row_ >= 0) SaveAction(current_row_);
  current_row_ = row;
  LoadAction(row);
  ShowAction(row);
}

void TPropsDlg::SaveTrigger(int index) {
  TTriggers* triggers = item_->GetTriggers();
  if (index < 0 || index >= triggers->Count()) return;
  TTrigger* trigger = triggers->GetItem(index);
  const TTriggerType kind = trigger->GetTriggerType();
  const bool monthly = kind == ttMonthlyDate || kind == ttMonthlyDow;
  if (kind != ttOnce && kind != ttDaily && kind != ttWeekly && !monthly) return;
  TScheduleInput in = ReadSchedulePickers(
      {dtOnceTime, dtOnceDate, dtDailyTime, dtDailyDate, rbEveryDay, seDailyInterval, dtWeeklyTime,
       seWeekInterval, &cbWeekDays, dtMonthlyTime, &cbMonths, cbWhichWeek},
      kind);
  if (monthly) {
    for (int d = 0; d < 31; ++d) {
      if (Checked(clbMonthDays, d)) in.month_days |= 1u << d;
    }
    for (int d = 0; d < 7; ++d) {
      if (Checked(clbWeekDays, d)) in.weekdays |= static_cast<uint16_t>(1u << d);
    }
  }
  WriteTrigger(trigger, in, DatePart(SchedNow()));
  triggers->UpdateTriggers();
  std::vector<std::string> strings;
  triggers->GetTriggerStrings(&strings);
  if (index < static_cast<int>(strings.size()) && index < cbSchedule->count()) {
    const QSignalBlocker quiet(cbSchedule);
    cbSchedule->setItemText(index, QString::fromStdString(strings[static_cast<size_t>(index)]));
  }
}

void TPropsDlg::Save() {
  if (FirstGeneration()) {
    SaveFirstGeneration();
    return;
  }
  item_->SetComment(memComments->toPlainText().toStdString());
  if (ckbVistaHighestPrivileges->isEnabled()) {
    item_->TaskDefinition()->Principal.RunLevel = ckbVistaHighestPrivileges->isChecked() ? 1 : 0;
  }
  // What a list shows is what is kept, enabled or not: the idle lists are
  // only out of use while the idle start is off, and keep their values for
  // when it is on again. A list whose option is off shows no entry.
  item_->SetTimeProperties({Duration(cmbStopAfter), Duration(cmbRestartEvery),
                            std::to_string(seRestartCount->value()), Duration(cmbDeleteAfter),
                            Duration(cmbIdleFor), Duration(cmbIdleWait)});
  // The rows left before were saved as they were left.
  if (current_row_ >= 0) SaveAction(current_row_);
  TTaskVistaFlags flags = 0;
  for (int i = 0; i < 13; ++i) {
    if (Checked(clbFlags, i)) flags |= static_cast<TTaskVistaFlags>(1u << i);
  }
  if (!Checked(clbFlags, tfvNeedLogon)) {
    std::string user = item_->GetAccountName();
    // Saved with the rest on OK, not registered on its own first.
    if (AskTaskAccount(&user, this)) item_->SetAccountForSave(user);
  }
  item_->SetVistaFlags(flags);
  item_->SetCurrentAction(1);
  SaveTrigger(cbSchedule->currentIndex());
}

void TPropsDlg::LoadFirstGeneration() {
  setWindowTitle(QString::fromStdString(FormatText("%s Properties", item_->Name())));
  LoadWorkItemSettings();
  LoadScheduleInfo();
  if (layout_ == Layout::kSchedulePages) return;
  edtTaskName->setText(QString::fromStdString(item_->Name()));
  const std::string application = item_->GetApplicationName();
  edtApplication->setText(QString::fromStdString(application));
  imgIcon->setPixmap(FileIconByName(application).pixmap(32, 32));
  edtParameters->setText(QString::fromStdString(item_->GetParameters()));
  edtWorkDir->setText(QString::fromStdString(item_->GetWorkingDirectory()));
  edtCreator->setText(QString::fromStdString(item_->GetCreator()));
  memComments->setPlainText(QString::fromStdString(item_->GetComment()));
  std::string data;
  item_->GetBinaryData(&data);
  memBinaryData->setPlainText(QString::fromStdString(data));
}

void TPropsDlg::LoadWorkItemSettings() {
  const TTaskFlags flags = item_->GetFlags();
  for (int i = 0; i < 12; ++i) SetChecked(clbFlagsXP, i, (flags & (1u << i)) != 0);
  cbPriority->setCurrentIndex(item_->GetPriority());
  const TIdleTime idle = item_->GetIdleTime();
  seIdleMinutes->setValue(idle.wIdleMinutes);
  seIdleWait->setValue(idle.wDeadlineMinutes);
  RefreshIdleFields();
}

void TPropsDlg::RefreshIdleFields() {
  const bool idle = Checked(clbFlagsXP, tfStartOnlyIfIdle);
  seIdleMinutes->setEnabled(idle);
  seIdleWait->setEnabled(idle);
}

void TPropsDlg::SaveWorkItemSettings() {
  TTaskFlags flags = 0;
  for (int i = 0; i < 12; ++i) {
    if (Checked(clbFlagsXP, i)) flags |= static_cast<TTaskFlags>(1u << i);
  }
  item_->SetFlags(flags);
  item_->SetPriority(static_cast<TTaskPriority>(std::max(0, cbPriority->currentIndex())));
  TIdleTime idle;
  idle.wIdleMinutes = static_cast<uint16_t>(seIdleMinutes->value());
  idle.wDeadlineMinutes = static_cast<uint16_t>(seIdleWait->value());
  item_->SetIdleTime(idle);
}

void TPropsDlg::SaveFirstGeneration() {
  SaveWorkItemSettings();
  if (layout_ == Layout::kSchedulePages) {
    SaveTrigger(cbSchedule->currentIndex());
    return;
  }
  item_->SetApplicationName(edtApplication->text().toStdString());
  item_->SetParameters(edtParameters->text().toStdString());
  item_->SetWorkingDirectory(edtWorkDir->text().toStdString());
  item_->SetCreator(edtCreator->text().toStdString());
  item_->SetComment(memComments->toPlainText().toStdString());
  const std::string data = memBinaryData->toPlainText().toStdString();
  if (!data.empty()) item_->SetBinaryData(data);
}

void TPropsDlg::btnEditClick() {
  // The pages change the task in memory; this dialog's OK saves them.
  SaveWorkItemSettings();
  if (!ShowSchedulePages(item_, "", this)) return;
  LoadWorkItemSettings();
  LoadScheduleInfo();
}

void TPropsDlg::btnOKClick() {
  try {
    Save();
    // A task that could never run is refused while its fields are still
    // here to mend.
    const std::string problem = item_->CheckDefinition();
    if (!problem.empty()) {
      Desktop().ShowError(this, problem);
      return;
    }
    accept();
  } catch (const std::exception& e) {
    Desktop().ShowError(this, e.what());
  }
}

bool ShowSchedulePages(TTaskItem* item, const std::string& caption, QWidget* parent) {
  TPropsDlg pages(item, TPropsDlg::Layout::kSchedulePages, parent);
  pages.Load();
  if (!caption.empty()) pages.setWindowTitle(QString::fromStdString(caption));
  return pages.exec() == QDialog::Accepted;
}

bool EditTaskProperties(TTaskItem* item, QWidget* parent) {
  TPropsDlg dialog(
      item,
      item->Vista() ? TPropsDlg::Layout::kSecondGeneration : TPropsDlg::Layout::kFirstGeneration,
      parent);
  item->Activate();
  bool ok = false;
  try {
    dialog.Load();
    ok = dialog.exec() == QDialog::Accepted;
  } catch (...) {
    item->Deactivate(false);
    throw;
  }
  if (!ok) item->Deactivate(false);
  return ok;
}

}  // namespace lorvant
