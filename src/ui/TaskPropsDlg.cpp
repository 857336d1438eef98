/*
 * Builds the properties dialog from four tabs that all edit the same TTaskItem in memory. The
 * layout decides which tabs show: the schedule pages show only Schedule and Settings. Load fills
 * the tabs from the item, and btnOKClick saves them back and checks the definition before
 * accepting. EditTaskProperties activates the item around the dialog and lets it go unsaved on
 * Cancel or an exception, leaving the save to the caller. ShowSchedulePages reuses the dialog as
 * the first generation's schedule editor, which the Edit button opens.
 */
#include "ui/TaskPropsDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "schedcore/SchedUtils.h"
#include "taskscheduler/TaskItem.h"
#include "ui/Desktop.h"
#include "ui/Mnemonics.h"
#include "ui/SchedulePicker.h"
#include "ui/TaskPropsCustomTab.h"
#include "ui/TaskPropsScheduleTab.h"
#include "ui/TaskPropsSettingsTab.h"
#include "ui/TaskPropsTaskTab.h"

namespace lorvant {

TPropsDlg::TPropsDlg(TTaskItem* item, Layout kind, QWidget* parent)
    : QDialog(parent), item_(item), layout_(kind) {
  const bool first = FirstGeneration();
  tabPages = new QTabWidget(this);
  tabPages->setObjectName("tabPages");
  tabTask = new TTaskTab(item_, first);
  tabTask->setObjectName("tabTask");
  tabSchedule = new TScheduleTab(item_, first);
  tabSchedule->setObjectName("tabSchedule");
  tabSettings = new TSettingsTab(item_, first);
  tabSettings->setObjectName("tabSettings");
  tabCustom = new TCustomTab(item_, first);
  tabCustom->setObjectName("tabCustom");
  if (layout_ != Layout::kSchedulePages) tabPages->addTab(tabTask, "Task");
  tabPages->addTab(tabSchedule, "Schedule");
  tabPages->addTab(tabSettings, "Settings");
  if (layout_ != Layout::kSchedulePages) tabPages->addTab(tabCustom, "Custom");
  // Tabs never added to tabPages would have no parent. They are parented to the dialog so they are
  // deleted with it, and hidden so they don't draw over it.
  if (layout_ == Layout::kSchedulePages) {
    // The pages show no task or custom tab; the dialog still owns them.
    for (QWidget* unused : std::initializer_list<QWidget*>{tabTask, tabCustom}) {
      unused->setParent(this);
      unused->hide();
    }
  }
  tabPages->setCurrentIndex(0);
  // Only the first-generation layout swaps the in-tab picker for the Edit button; the second
  // generation and the schedule pages edit in the tab itself.
  tabSchedule->EditOnPages(layout_ == Layout::kFirstGeneration);
  connect(tabSchedule, &TScheduleTab::editClicked, this, &TPropsDlg::btnEditClick);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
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

void TPropsDlg::Load() {
  setWindowTitle(QString::fromStdString(FormatText("%s Properties", item_->Name())));
  tabSettings->Load();
  tabSchedule->Load();
  if (layout_ != Layout::kSchedulePages) {
    tabTask->Load();
    tabCustom->Load();
  }
  if (!FirstGeneration()) tabSettings->RefreshStates();
  FocusFirstField();
}

void TPropsDlg::FocusFirstField() {
  (layout_ == Layout::kSchedulePages ? tabSchedule->FirstField() : tabTask->FirstField())
      ->setFocus();
}

void TPropsDlg::Save() {
  tabSettings->Save();
  if (layout_ == Layout::kSchedulePages) {
    tabSchedule->Save();
    return;
  }
  tabTask->Save();
  tabCustom->Save();
  // The first generation's schedule is saved by its own pages.
  if (!FirstGeneration()) tabSchedule->Save();
}

void TPropsDlg::btnEditClick() {
  // The pages change the task in memory; this dialog's OK saves them.
  tabSettings->Save();
  if (!ShowSchedulePages(item_, "", this)) return;
  tabSettings->Load();
  tabSchedule->Load();
}

void TPropsDlg::btnOKClick() {
  try {
    Save();
    // A task that could never run is refused while its fields are still
    // here to mend.
    if (const Outcome check = item_->CheckDefinition(); !check) {
      // Returning keeps the dialog open with the edits still in the tabs, and already written into
      // the item by Save.
      Desktop().ShowError(this, check.reason());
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
