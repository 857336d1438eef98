// "Scheduled task wizard": creates one scheduled task page by page, what
// to run, the task's name and kind of schedule, the schedule's details and
// the account, and ends on a page that shows the result. Finish saves the
// task; Cancel drops what was not saved.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "schedcore/TriggerRecord.h"
#include "ui/SchedulePicker.h"
#include "ui/TaskWindowsUtil.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace lorvant {

class TTaskItem;
class TTaskScheduler;

class TNewTaskWizard : public QDialog {
  Q_OBJECT

 public:
  // scheduler (not owned) makes and keeps the task.
  explicit TNewTaskWizard(TTaskScheduler* scheduler, QWidget* parent = nullptr);

  // The task being built; nullptr until the task-name page is left.
  TTaskItem* Item() const { return item_; }
  // Forgets the task without saving it (the scheduler drops it).
  void DropItem();
  // Cancel: a task already registered stays only if the user says so.
  void reject() override;
  // Sets the buttons after a page change.
  void UpdateButtons();
  // Puts application in the program field.
  void SetApplication(const std::string& application);
  // Enables Next when the page's fields allow it.
  void UpdateNextEnabled();
  // The schedule kind chosen on the name and details pages.
  TTriggerType SelectedKind() const;
  // Whether the first generation of the service is in use.
  bool FirstGeneration() const;

 public slots:
  void btnNextClick();
  void btnBackClick();
  void btnBrowseClick();
  void btnAdvancedClick();
  void ComboBox1Change();

 private:
  // The widgets, named by what they hold (their object names too).
  // The pages, in order.
  QStackedWidget* stkPages;
  QWidget* tsCustomData;
  QWidget* tsTaskName;
  QWidget* tsTriggerDetails;
  QWidget* tsAccountInfo;
  QWidget* tsFinished;
  QLabel* lblAlreadySaved;  // on the Finish page, once the task is registered
  QLabel* imgSide;
  QLabel* lblPageCaption;
  QLineEdit* edtApplicationName;
  QPushButton* btnBrowse;
  QLineEdit* edtParameters;
  QLineEdit* edtWorkDir;
  QLineEdit* edtCreator;
  QPlainTextEdit* memComments;
  QCheckBox* ckbVistaHighestPrivileges;
  QLineEdit* edtTaskName;
  QComboBox* cmbPerform;
  QGroupBox* grpUser;
  QRadioButton* rbAnyUser;
  QRadioButton* rbSpecificUser;
  QLineEdit* edUser;
  QGroupBox* grpConnection;
  QRadioButton* rbRemoteConnection;
  QRadioButton* rbLocalConnection;
  TSchedulePicker* pnlSchedule;
  QLabel* lblAccountInfo;
  QLineEdit* edtAccount;
  QLabel* lblPasswordNote;
  QLabel* lblTaskResult;
  QLabel* lblTaskNextTime;
  QLabel* lblAdvanced;
  QPushButton* btnAdvanced;  // first generation only
  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnCancel;

  QWidget* BuildCustomData();
  QWidget* BuildTaskName();
  QWidget* BuildTriggerDetails();
  QWidget* BuildAccountInfo();
  QWidget* BuildFinished();
  void ShowPage(int index);
  // The steps of Next on each page; false keeps the wizard where it is.
  bool LeaveTaskName();
  bool LeaveTriggerDetails();
  bool LeaveAccountInfo();
  // Makes the task (asking before replacing one); false when there is none.
  bool MakeTaskItem(TTriggerType kind);
  // False, after showing why, when the task as it stands could never run.
  bool ScheduleAccepted();
  void RefreshFinishLabels();
  void FocusFirstField();
  // Index of the kind in cmbPerform's entries (monthly by weekday is 3).
  static bool IsEventKind(TTriggerType kind);

  TTaskScheduler* scheduler_;  // not owned
  TTaskItem* item_ = nullptr;  // the scheduler's
  bool event_kind_ = false;    // the name page chose a kind without details
  // The task this wizard registered when its account was given: made again
  // under that name, it is replaced without a question.
  std::string registered_;
};

// Runs the wizard over scheduler with application (when not empty) as the
// program. On Finish returns true with *item the task, still activated, for
// the caller to save with Deactivate(true) where it may wait; on Cancel
// drops an unsaved task and returns false.
bool RunNewTaskWizard(TTaskScheduler* scheduler, TTaskItem** item, const std::string& application,
                      QWidget* parent = nullptr);

}  // namespace lorvant
