// "<name> Properties": shows and edits one scheduled task, what it runs,
// its schedule, its settings and its comment. OK saves the task; Cancel
// writes nothing. Also the list texts of its duration boxes and back.
#pragma once

#include <QDialog>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "schedcore/TriggerRecord.h"
#include "ui/TaskWindowsUtil.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace lorvant {

class TTaskItem;

// A duration list's entry: what it shows and the ISO 8601 duration it
// stands for, which the list keeps as the entry's data.
struct TDurationEntry {
  const char* text;
  const char* iso;
};
// The index of the entry as long as the stored duration ("PT1H0M" finds
// PT1H), -1 when none is (or the duration is empty).
int GetTimeIndex(const std::string& duration, std::span<const TDurationEntry> entries);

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

  // Fills the controls from the task.
  void Load();
  // Writes the controls into the task (not yet to the service).
  void Save();
  // Enables the settings that their options allow.
  void RefreshStates();
  // Reloads the run times and the schedule list.
  void LoadScheduleInfo();

  QTabWidget* tabPages;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // Task, first generation
  QWidget* pnlTaskFirstGeneration;
  QLineEdit* edtTaskName;
  QLineEdit* edtApplication;
  QPushButton* btnBrowseXP;
  QLineEdit* edtParameters;
  QLineEdit* edtWorkDir;
  QLineEdit* edtCreator;
  QLabel* imgIcon;

  // Task, second generation
  QWidget* pnlActions;
  QTableWidget* tblActions;
  QStackedWidget* pnlAction;
  QWidget* pnlExec;
  QLineEdit* edtExecName;
  QLineEdit* edtExecParameters;
  QLineEdit* edtExecStartIn;
  QPushButton* btnBrowse;
  QWidget* pnlEmail;
  QLineEdit* edtMailFrom;
  QLineEdit* edtMailTo;
  QLineEdit* edtMailSubject;
  QLineEdit* edtMailServer;
  QPlainTextEdit* memMailMessage;
  QWidget* pnlMessage;
  QLineEdit* edtMessTitle;
  QPlainTextEdit* memMessText;
  QCheckBox* ckbVistaHighestPrivileges;

  // Schedule
  QLabel* lblNextRunTime;
  QLabel* lblLastRunTime;
  QComboBox* cbSchedule;
  QPushButton* btnEdit;
  QStackedWidget* pnlTrigger;
  QWidget* pnlNone;
  QWidget* pnlOnce;
  QWidget* pnlDaily;
  QWidget* pnlWeekly;
  QWidget* pnlMonthly;
  QTimeEdit* dtOnceTime;
  QDateEdit* dtOnceDate;
  QTimeEdit* dtDailyTime;
  QDateEdit* dtDailyDate;
  QRadioButton* rbEveryDay;
  QRadioButton* rbEvery;
  QSpinBox* seDailyInterval;
  QTimeEdit* dtWeeklyTime;
  QSpinBox* seWeekInterval;
  TWeekdayBoxes cbWeekDays;  // Monday … Sunday
  QTimeEdit* dtMonthlyTime;
  QRadioButton* rbMonthlyDate;
  QListWidget* clbMonthDays;  // 1 … 31
  QRadioButton* rbMonthlyDow;
  QComboBox* cbWhichWeek;
  QListWidget* clbWeekDays;  // Sunday … Saturday
  TMonthBoxes cbMonths;      // January … December

  // Settings, first generation
  QWidget* pnlSettingsFirstGeneration;
  QListWidget* clbFlagsXP;
  QComboBox* cbPriority;
  QSpinBox* seIdleMinutes;
  QSpinBox* seIdleWait;

  // Settings, second generation
  QWidget* pnlSettings;
  QListWidget* clbFlags;
  QComboBox* cmbIdleFor;
  QComboBox* cmbIdleWait;
  QCheckBox* chkRestartOnFailure;
  QComboBox* cmbRestartEvery;
  QSpinBox* seRestartCount;
  QCheckBox* chkStopAfter;
  QComboBox* cmbStopAfter;
  QCheckBox* chkDeleteAfter;
  QComboBox* cmbDeleteAfter;

  // Custom
  QPlainTextEdit* memComments;
  QPlainTextEdit* memBinaryData;

 public slots:
  void btnOKClick();
  void cbScheduleChange();
  void ActionRowChosen(int row);
  void btnEditClick();

 private:
  QWidget* BuildTaskTab();
  void BuildFirstGenerationPanel(QWidget* tab);
  void BuildActionPanels();
  QWidget* BuildScheduleTab();
  void BuildOncePanel();
  void BuildDailyPanel();
  void BuildWeeklyPanel();
  void BuildMonthlyPanel();
  QWidget* BuildSettingsTab();
  QWidget* BuildCustomTab();
  void LoadContents();
  // Focus in the first field the user can type in.
  void FocusFirstField();
  void LoadAction(int row);
  void SaveAction(int row);
  void ShowAction(int row);
  // The action type (kActionExec, ...) of the grid's row, kept with its kind.
  int ActionAt(int row) const;
  // Writes the pickers into trigger `index` of the item (kept in memory
  // until OK), and its line in the Schedule list.
  void SaveTrigger(int index);
  void LoadFirstGeneration();
  void LoadWorkItemSettings();
  void SaveFirstGeneration();
  void SaveWorkItemSettings();
  bool FirstGeneration() const { return layout_ != Layout::kSecondGeneration; }
  void RefreshIdleFields();
  void CheckBoxClicked(QCheckBox* box, QComboBox* list);

  TTaskItem* item_;  // not owned
  Layout layout_;
  int current_row_ = -1;
  int shown_trigger_ = -1;  // the trigger the pickers show
  bool refreshing_ = false;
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
