/*
 * Shows a task's next and last run times and a combo of its triggers as text, with a schedule
 * picker that edits the chosen trigger. Load refills the combo and shows the first trigger.
 * Choosing another trigger first writes the picker back into the trigger being left, then loads
 * the new one; Save writes the current one. Writing a trigger also refreshes its text in the
 * combo, with signals blocked so the rewrite doesn't reenter ScheduleChosen.
 */
#include "ui/TaskPropsScheduleTab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "taskscheduler/TaskItem.h"
#include "ui/SchedulePicker.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {

TScheduleTab::TScheduleTab(TTaskItem* item, bool first_generation, QWidget* parent)
    : QWidget(parent), item_(item), first_generation_(first_generation) {
  lblNextRunTime = new QLabel(this);
  lblNextRunTime->setObjectName("lblNextRunTime");
  lblLastRunTime = new QLabel(this);
  lblLastRunTime->setObjectName("lblLastRunTime");
  cbSchedule = new QComboBox(this);
  cbSchedule->setObjectName("cbSchedule");
  connect(cbSchedule, &QComboBox::currentIndexChanged, this, &TScheduleTab::ScheduleChosen);
  pnlSchedule = new TSchedulePicker(TSchedulePicker::Style::kProperties, this);
  pnlSchedule->setObjectName("pnlSchedule");

  auto* form = new QFormLayout();
  form->addRow(new QLabel("Next Run Time:", this), lblNextRunTime);
  form->addRow(new QLabel("Last Run Time:", this), lblLastRunTime);
  btnEdit = new QPushButton("&Edit...", this);
  btnEdit->setObjectName("btnEdit");
  connect(btnEdit, &QPushButton::clicked, this, &TScheduleTab::editClicked);
  auto* schedule_row = new QHBoxLayout();
  schedule_row->addWidget(cbSchedule, 1);
  schedule_row->addWidget(btnEdit);
  form->addRow(BuddyLabel("&Schedule:", cbSchedule, this), schedule_row);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(pnlSchedule, 1);
}

void TScheduleTab::Load() {
  lblLastRunTime->setText(LongDateTimeText(item_->GetMostRecentRunTime()));
  lblNextRunTime->setText(LongDateTimeText(item_->GetNextRunTime()));
  std::vector<std::string> strings;
  item_->GetTriggers()->GetTriggerStrings(&strings);
  // Signals are blocked while the list is rebuilt so that clear and addItem don't call
  // ScheduleChosen, which would save the picker into a trigger of the old list.
  cbSchedule->blockSignals(true);
  cbSchedule->clear();
  shown_trigger_ = -1;  // the pickers show none of the new list yet
  for (const std::string& s : strings) cbSchedule->addItem(QString::fromStdString(s));
  cbSchedule->blockSignals(false);
  // Adding to an empty combo already selects row 0 without a signal, so this call may not fire;
  // ScheduleChosen is called directly so the picker always shows the trigger.
  cbSchedule->setCurrentIndex(strings.empty() ? -1 : 0);
  ScheduleChosen();
}

void TScheduleTab::Save() { SaveTrigger(cbSchedule->currentIndex()); }

void TScheduleTab::EditOnPages(bool on_pages) {
  btnEdit->setVisible(on_pages);
  pnlSchedule->setVisible(!on_pages);
}

QWidget* TScheduleTab::FirstField() const { return cbSchedule; }

void TScheduleTab::ScheduleChosen() {
  const int index = cbSchedule->currentIndex();
  // The trigger left keeps its edits until OK or Cancel.
  if (shown_trigger_ >= 0 && shown_trigger_ != index) SaveTrigger(shown_trigger_);
  shown_trigger_ = index;
  // The picker is cleared first, so an index out of range leaves it showing nothing; an example is
  // -1 for a task with no triggers.
  pnlSchedule->ShowKind(ttUnknown);
  TTriggers* triggers = item_->GetTriggers();
  if (index < 0 || index >= triggers->Count()) return;
  TTrigger* trigger = triggers->GetItem(index);
  QDateTime start = ToQDateTime(trigger->GetStartVistaDateTime());
  // For the first generation, the time of day comes from GetStartTime, while the date still comes
  // from the Vista start.
  if (first_generation_) start.setTime(ToQDateTime(trigger->GetStartTime()).time());
  pnlSchedule->Load(trigger, start);
}

void TScheduleTab::SaveTrigger(int index) {
  TTriggers* triggers = item_->GetTriggers();
  if (index < 0 || index >= triggers->Count()) return;
  TTrigger* trigger = triggers->GetItem(index);
  const TTriggerType kind = trigger->GetTriggerType();
  // Only these five kinds are written back; any other trigger is left as it was loaded.
  if (kind != ttOnce && kind != ttDaily && kind != ttWeekly && kind != ttMonthlyDate &&
      kind != ttMonthlyDow) {
    return;
  }
  WriteTrigger(trigger, pnlSchedule->Read(kind), DatePart(SchedNow()));
  triggers->UpdateTriggers();
  std::vector<std::string> strings;
  triggers->GetTriggerStrings(&strings);
  // Checking both lengths keeps the index inside the refreshed strings and the combo, should
  // UpdateTriggers change the count.
  if (index < static_cast<int>(strings.size()) && index < cbSchedule->count()) {
    const QSignalBlocker quiet(cbSchedule);
    cbSchedule->setItemText(index, QString::fromStdString(strings[static_cast<size_t>(index)]));
  }
}

}  // namespace lorvant
