/*
 * Builds the Settings tab's two panels and moves settings between them and the task item; only the
 * panel for the item's generation is shown. Flags live in check lists in which row i stands for
 * bit i of the task's flag word, so Load and Save turn the word into checks and back again.
 * Second-generation durations live in combo lists whose entries carry ISO 8601 strings: Load finds
 * each stored duration's entry with GetTimeIndex, and Save reads the entry's string back with
 * Duration. The restart, stop and delete options have no state of their own: a list that shows an
 * entry means the option is on. RefreshStates makes the check boxes and enabled states follow the
 * lists, and refreshing_ keeps the signals it raises from re-entering it.
 */
#include "ui/TaskPropsSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "schedcore/SchedUtils.h"
#include "taskscheduler/TaskItem.h"
#include "ui/TaskAccountDlg.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {
namespace {

// How long the computer must be idle, and how often a failed run restarts.
const TDurationEntry kUpToAnHour[] = {{"1 minute", "PT1M"},    {"5 minutes", "PT5M"},
                                      {"10 minutes", "PT10M"}, {"15 minutes", "PT15M"},
                                      {"30 minutes", "PT30M"}, {"1 hour", "PT1H"}};
// Entries for how long to wait for idle time; unlike kUpToAnHour, this list starts at zero and
// reaches two hours.
const TDurationEntry kIdleWaitEntries[] = {{"0 minutes", "PT0M"},   {"1 minute", "PT1M"},
                                           {"5 minutes", "PT5M"},   {"10 minutes", "PT10M"},
                                           {"15 minutes", "PT15M"}, {"30 minutes", "PT30M"},
                                           {"1 hour", "PT1H"},      {"2 hours", "PT2H"}};
// Entries for the time limit after which a running task is stopped; the list starts on "12 hours"
// (see BuildSecondGenerationPanel).
const TDurationEntry kStopEntries[] = {
    {"1 hour", "PT1H"},    {"2 hours", "PT2H"}, {"4 hours", "PT4H"}, {"8 hours", "PT8H"},
    {"12 hours", "PT12H"}, {"1 day", "P1D"},    {"3 days", "P3D"}};
// Entries for how long a task that will not run again is kept; the PT0S entry is the "Immediately"
// choice.
const TDurationEntry kDeleteEntries[] = {{"Immediately", "PT0S"},
                                         {"30 days", "P30D"},
                                         {"90 days", "P90D"},
                                         {"180 days", "P180D"},
                                         {"365 days", "P365D"}};

// The second generation's flag rows in bit order: Load and Save map row i to bit 1 << i for all 13
// rows, and RefreshStates and Save index rows by the tfv constants, so moving a name here changes
// which flag its box sets.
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

// Each entry keeps its ISO string as item data, which Duration reads back. The list starts on the
// entry whose text equals initial, and every call in this file names an entry that exists in its
// table.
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
  // Index -1 gives the empty string, which Save stores for an option that is off and which
  // GetTimeIndex turns back into -1 on the next Load, so "off" survives a round trip.
  return list->currentIndex() < 0 ? "" : list->currentData().toString().toStdString();
}

}  // namespace

// Converts the stored duration once, then each entry in order, and returns the first entry whose
// minute count is equal. The empty check comes first, so an absent value never reaches the
// conversion.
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

TSettingsTab::TSettingsTab(TTaskItem* item, bool first_generation, QWidget* parent)
    : QWidget(parent), item_(item), first_generation_(first_generation) {
  // Both panels are built for either generation; only the visibility set below decides which one
  // is seen, and Load and Save touch only that panel's widgets.
  BuildFirstGenerationPanel();
  BuildSecondGenerationPanel();
  auto* tab_layout = new QVBoxLayout(this);
  tab_layout->addWidget(pnlSettingsFirstGeneration, 1);
  tab_layout->addWidget(pnlSettings, 1);
  pnlSettingsFirstGeneration->setVisible(first_generation_);
  pnlSettings->setVisible(!first_generation_);
}

// The first generation's flags, priority and idle times.
void TSettingsTab::BuildFirstGenerationPanel() {
  pnlSettingsFirstGeneration = new QWidget(this);
  pnlSettingsFirstGeneration->setObjectName("pnlSettingsFirstGeneration");
  // Row i of this list is bit i of TTaskFlags in LoadWorkItemSettings and SaveWorkItemSettings, so
  // these 12 names follow bit order.
  clbFlagsXP = CheckList(
      {"Interactive", "Delete When Done", "Disabled", "Hidden", "Run Only If Logged On",
       "Start Only If Idle", "System Required", "Kill On Idle End", "Restart On Idle Resume",
       "Dont Start If On Batteries", "Kill If Going On Batteries", "Run If Connected To Internet"},
      "Flags", pnlSettingsFirstGeneration);
  clbFlagsXP->setObjectName("clbFlagsXP");
  // Any check change re-runs RefreshIdleFields, so the idle spin boxes are enabled only while the
  // tfStartOnlyIfIdle row is checked.
  connect(clbFlagsXP, &QListWidget::itemChanged, this, &TSettingsTab::RefreshIdleFields);
  cbPriority = new QComboBox(pnlSettingsFirstGeneration);
  cbPriority->setObjectName("cbPriority");
  // The index is the priority value: LoadWorkItemSettings selects GetPriority() and
  // SaveWorkItemSettings casts the index back, so the names must stay in this order.
  cbPriority->addItems({"Idle", "Normal", "High", "Real Time"});
  seIdleMinutes = new QSpinBox(pnlSettingsFirstGeneration);
  seIdleMinutes->setObjectName("seIdleMinutes");
  seIdleWait = new QSpinBox(pnlSettingsFirstGeneration);
  seIdleWait->setObjectName("seIdleWait");
  for (QSpinBox* box : {seIdleMinutes, seIdleWait}) {
    // The upper bound keeps both values inside uint16_t, which SaveWorkItemSettings casts them to
    // without a check.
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
}

// The second generation's flags and durations.
void TSettingsTab::BuildSecondGenerationPanel() {
  pnlSettings = new QWidget(this);
  pnlSettings->setObjectName("pnlSettings");
  QWidget* page = pnlSettings;
  QStringList flags;
  for (const char* f : kVistaFlagNames) flags << f;
  clbFlags = CheckList(flags, "Flags", page);
  clbFlags->setObjectName("clbFlags");
  // Every check change re-runs RefreshStates, including the changes RefreshStates makes itself
  // when it enables or disables rows; those calls return at once through refreshing_.
  connect(clbFlags, &QListWidget::itemChanged, this, [this] { RefreshStates(); });
  // Both idle lists start on "15 minutes", an entry in each table; Load then replaces this with
  // the task's value, or with none.
  cmbIdleFor = DurationList(kUpToAnHour, "15 minutes", "Start if the computer is idle for", page);
  cmbIdleFor->setObjectName("cmbIdleFor");
  cmbIdleWait = DurationList(kIdleWaitEntries, "15 minutes", "Wait idle for", page);
  cmbIdleWait->setObjectName("cmbIdleWait");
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
  chkRestartOnFailure->setObjectName("chkRestartOnFailure");
  cmbRestartEvery = DurationList(kUpToAnHour, "15 minutes", "Restart every", page);
  cmbRestartEvery->setObjectName("cmbRestartEvery");
  seRestartCount = new QSpinBox(page);
  seRestartCount->setObjectName("seRestartCount");
  seRestartCount->setRange(0, 1000);
  seRestartCount->setAccessibleName("Attempt to restart up to");
  chkStopAfter = new QCheckBox("Stop the task, if it runs longer than", page);
  chkStopAfter->setObjectName("chkStopAfter");
  cmbStopAfter = DurationList(kStopEntries, "12 hours", "Stop after", page);
  cmbStopAfter->setObjectName("cmbStopAfter");
  chkDeleteAfter = new QCheckBox("If the task not scheduled to run again, delete after", page);
  chkDeleteAfter->setObjectName("chkDeleteAfter");
  cmbDeleteAfter = DurationList(kDeleteEntries, "90 days", "Delete after", page);
  cmbDeleteAfter->setObjectName("cmbDeleteAfter");
  // Ticking or clearing a box sets its list, and the list then decides the box's state through
  // RefreshStates.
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
}

void TSettingsTab::Load() {
  if (first_generation_) {
    LoadWorkItemSettings();
    return;
  }
  const TTaskVistaFlags flags = item_->GetVistaFlags();
  // Row i is checked when bit i is set; for example, flags 0b101 check rows 0 and 2.
  for (int i = 0; i < 13; ++i) SetChecked(clbFlags, i, (flags & (1u << i)) != 0);
  const std::vector<std::string> times = item_->GetTimeProperties();
  // times holds six strings read in this order: stop after, restart every, restart count, delete
  // after, idle for, idle wait. Save writes them back in the same order. A duration with no
  // matching entry gives index -1, which shows that option as off.
  cmbStopAfter->setCurrentIndex(GetTimeIndex(times[0], kStopEntries));
  cmbRestartEvery->setCurrentIndex(GetTimeIndex(times[1], kUpToAnHour));
  // An empty count keeps the box's current value. A non-numeric count becomes 0 through toInt, and
  // a value above 1000 is clamped to the box's range.
  if (!times[2].empty()) seRestartCount->setValue(QString::fromStdString(times[2]).toInt());
  cmbDeleteAfter->setCurrentIndex(GetTimeIndex(times[3], kDeleteEntries));
  cmbIdleFor->setCurrentIndex(GetTimeIndex(times[4], kUpToAnHour));
  cmbIdleWait->setCurrentIndex(GetTimeIndex(times[5], kIdleWaitEntries));
}

void TSettingsTab::Save() {
  if (first_generation_) {
    SaveWorkItemSettings();
    return;
  }
  // What a list shows is what is kept, enabled or not: the idle lists are
  // only out of use while the idle start is off, and keep their values for
  // when it is on again. A list whose option is off shows no entry.
  item_->SetTimeProperties({Duration(cmbStopAfter), Duration(cmbRestartEvery),
                            std::to_string(seRestartCount->value()), Duration(cmbDeleteAfter),
                            Duration(cmbIdleFor), Duration(cmbIdleWait)});
  // Rebuilds the word from the 13 rows, the inverse of Load: rows 0 and 2 checked give 0b101.
  TTaskVistaFlags flags = 0;
  for (int i = 0; i < 13; ++i) {
    if (Checked(clbFlags, i)) flags |= static_cast<TTaskVistaFlags>(1u << i);
  }
  // Only a task that no longer needs a logged-on user asks for an account. When AskTaskAccount
  // returns false, the account is left as it was and the flags are still saved.
  if (!Checked(clbFlags, tfvNeedLogon)) {
    std::string user = item_->GetAccountName();
    // Saved with the rest on OK, not registered on its own first.
    if (AskTaskAccount(&user, this)) item_->SetAccountForSave(user);
  }
  item_->SetVistaFlags(flags);
}

void TSettingsTab::CheckBoxClicked(QCheckBox* box, QComboBox* list) {
  // Returns while RefreshStates runs, because its setChecked calls fire toggled; without this
  // guard, the list would be reset from the very box that is being made to follow it.
  if (refreshing_) return;
  // Checking picks index 3, the fourth entry: "15 minutes" for restart, "8 hours" for stop and
  // "180 days" for delete. Clearing sets -1, so the list shows nothing and Save stores an empty
  // duration.
  list->setCurrentIndex(box->isChecked() ? 3 : -1);
  RefreshStates();
}

void TSettingsTab::RefreshStates() {
  if (refreshing_) return;
  // Set before any widget changes, so the toggled and itemChanged signals raised below return
  // early instead of re-entering.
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
  // While idle start is off, the idle lists keep their entries but are disabled, and the two flags
  // that depend on idle start are greyed out but keep their checks.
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

void TSettingsTab::LoadWorkItemSettings() {
  const TTaskFlags flags = item_->GetFlags();
  // Uses the same bit mapping as the second generation, over 12 rows.
  for (int i = 0; i < 12; ++i) SetChecked(clbFlagsXP, i, (flags & (1u << i)) != 0);
  cbPriority->setCurrentIndex(item_->GetPriority());
  const TIdleTime idle = item_->GetIdleTime();
  seIdleMinutes->setValue(idle.wIdleMinutes);
  seIdleWait->setValue(idle.wDeadlineMinutes);
  // Called here as well, so the idle fields match the loaded flags even when no row's check
  // changed.
  RefreshIdleFields();
}

void TSettingsTab::RefreshIdleFields() {
  const bool idle = Checked(clbFlagsXP, tfStartOnlyIfIdle);
  seIdleMinutes->setEnabled(idle);
  seIdleWait->setEnabled(idle);
}

void TSettingsTab::SaveWorkItemSettings() {
  TTaskFlags flags = 0;
  for (int i = 0; i < 12; ++i) {
    if (Checked(clbFlagsXP, i)) flags |= static_cast<TTaskFlags>(1u << i);
  }
  item_->SetFlags(flags);
  // With no priority selected (index -1), the task is saved with priority index 0.
  item_->SetPriority(static_cast<TTaskPriority>(std::max(0, cbPriority->currentIndex())));
  TIdleTime idle;
  idle.wIdleMinutes = static_cast<uint16_t>(seIdleMinutes->value());
  idle.wDeadlineMinutes = static_cast<uint16_t>(seIdleWait->value());
  item_->SetIdleTime(idle);
}

}  // namespace lorvant
