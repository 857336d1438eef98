// The Task tab of a task's properties: what the task runs. The first
// generation runs one program with its parameters; the second has a list
// of actions (a program, an e-mail, a message), each edited below the list.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace lorvant {

class TTaskItem;

class TTaskTab : public QWidget {
  Q_OBJECT

 public:
  // item (not owned) is the activated task the tab shows.
  TTaskTab(TTaskItem* item, bool first_generation, QWidget* parent = nullptr);

  // Fills the fields from the task.
  void Load();
  // Writes the fields into the task; the action shown is saved with the
  // rest, the ones left before were saved as they were left.
  void Save();
  // The field the user types in first: the parameters of the first
  // generation's program, the first field of the action shown, or the list.
  QWidget* FirstField() const;

 public slots:
  void ActionRowChosen(int row);

 private:
  // The widgets, named by what they hold (their object names too).
  // First generation
  QWidget* pnlTaskFirstGeneration;
  QLineEdit* edtTaskName;
  QLineEdit* edtApplication;
  QPushButton* btnBrowseXP;
  QLineEdit* edtParameters;
  QLineEdit* edtWorkDir;
  QLineEdit* edtCreator;
  QLabel* imgIcon;
  // Second generation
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

  void BuildFirstGenerationPanel();
  void BuildActionPanels();
  void LoadActions();
  void LoadAction(int row);
  void SaveAction(int row);
  void ShowAction(int row);
  // The action type (kActionExec, ...) of the grid's row, kept with its kind.
  int ActionAt(int row) const;

  TTaskItem* item_;  // not owned
  bool first_generation_;
  int current_row_ = -1;
};

}  // namespace lorvant
