// "<name> Properties": shows and edits one scheduled task, what it runs,
// its schedule, its settings and its comment, one tab each. OK saves the
// task; Cancel writes nothing.
#pragma once

#include <QDialog>
#include <string>

class QPushButton;
class QTabWidget;

namespace lorvant {

class TCustomTab;
class TScheduleTab;
class TSettingsTab;
class TTaskItem;
class TTaskTab;

class TPropsDlg : public QDialog {
  Q_OBJECT

 public:
  enum class Layout {
    kSecondGeneration,  // actions, editable schedule, the definition's settings
    kFirstGeneration,   // one program, flags, priority, idle times; "&Edit..."
    kSchedulePages,     // the first generation's schedule and settings pages
  };

  // item (not owned) must be activated for the dialog's whole life.
  explicit TPropsDlg(TTaskItem* item, Layout layout, QWidget* parent = nullptr);

  // Fills the tabs from the task and puts the focus in the first field.
  void Load();
  // Writes the tabs into the task (not yet to the service).
  void Save();

 public slots:
  void btnOKClick();
  void btnEditClick();

 private:
  // The widgets, named by what they hold (their object names too).
  QTabWidget* tabPages;
  TTaskTab* tabTask;  // not shown on the schedule pages
  TScheduleTab* tabSchedule;
  TSettingsTab* tabSettings;
  TCustomTab* tabCustom;  // not shown on the schedule pages
  QPushButton* btnOK;
  QPushButton* btnCancel;

  bool FirstGeneration() const { return layout_ != Layout::kSecondGeneration; }
  void FocusFirstField();

  TTaskItem* item_;  // not owned
  Layout layout_;
};

// Opens the dialog on item in its generation's layout. True on OK, with the
// edits in the item, still activated, for the caller to save with
// Deactivate(true) where it may wait; on Cancel the item is let go unsaved.
bool EditTaskProperties(TTaskItem* item, QWidget* parent = nullptr);
// The schedule and settings pages of a first-generation task, with caption
// (the task's name when empty); true when OK wrote them into the task,
// which the caller saves.
bool ShowSchedulePages(TTaskItem* item, const std::string& caption, QWidget* parent = nullptr);

}  // namespace lorvant
