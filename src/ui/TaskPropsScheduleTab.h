// The Schedule tab of a task's properties: when the task runs next and
// ran last, the list of its schedules, and the pickers of the schedule
// chosen there (or, for a first-generation task, the Edit button that
// opens the schedule pages).
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace lorvant {

class TSchedulePicker;
class TTaskItem;

class TScheduleTab : public QWidget {
  Q_OBJECT

 public:
  // item (not owned) is the activated task the tab shows. A first
  // generation's trigger keeps its start time apart from its date.
  TScheduleTab(TTaskItem* item, bool first_generation, QWidget* parent = nullptr);

  // Reloads the run times and the schedule list, showing the first.
  void Load();
  // Writes the pickers into the schedule shown (kept in memory until OK).
  void Save();
  // The first generation's properties edit the schedule on pages of their
  // own: the Edit button instead of the pickers.
  void EditOnPages(bool on_pages);
  // The schedule list, where the schedule pages start.
  QWidget* FirstField() const;

 signals:
  void editClicked();

 private:
  // The widgets, named by what they hold (their object names too).
  QLabel* lblNextRunTime;
  QLabel* lblLastRunTime;
  QComboBox* cbSchedule;
  QPushButton* btnEdit;  // opens the schedule pages
  TSchedulePicker* pnlSchedule;

  void ScheduleChosen();
  // Writes the pickers into trigger `index` of the item and its line in
  // the list.
  void SaveTrigger(int index);

  TTaskItem* item_;  // not owned
  bool first_generation_;
  int shown_trigger_ = -1;  // the trigger the pickers show
};

}  // namespace lorvant
