/*
 * Builds the Task tab. For the first generation it shows a panel for the task's single program;
 * for the second it shows an action table above a stack of pages for a program, an e-mail and a
 * message, plus a highest-privileges box. Only the panel for the item's generation is shown. Each
 * table row keeps its action type in column 0's UserRole data. The item's getters and setters act
 * on its current action, numbered from 1, so every load or save of a row first sets it to row + 1.
 * current_row_ names the row whose values the pages hold: choosing another row saves that row into
 * the item before loading the new one, and Save writes the last row shown.
 */
#include "ui/TaskPropsTaskTab.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "taskscheduler/TaskItem.h"
#include "ui/Desktop.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {

TTaskTab::TTaskTab(TTaskItem* item, bool first_generation, QWidget* parent)
    : QWidget(parent), item_(item), first_generation_(first_generation) {
  BuildFirstGenerationPanel();

  pnlActions = new QWidget(this);
  pnlActions->setObjectName("pnlActions");
  QWidget* page = pnlActions;
  tblActions = new QTableWidget(0, 2, page);
  tblActions->setObjectName("tblActions");
  tblActions->setHorizontalHeaderLabels({"Action", "Details"});
  // Column 0 is as wide as that sample label in the table's font plus 16 pixels, but never less
  // than 100; for example, a 120-pixel label gives a 136-pixel column.
  tblActions->setColumnWidth(
      0, std::max(100, tblActions->fontMetrics().horizontalAdvance("Start a programm") + 16));
  tblActions->setColumnWidth(1, 180);
  tblActions->horizontalHeader()->setStretchLastSection(true);
  tblActions->verticalHeader()->hide();
  tblActions->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblActions->setSelectionMode(QAbstractItemView::SingleSelection);
  tblActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblActions->setAccessibleName("Actions");
  // The height cap leaves the rest of the space to the action page, which the layout below
  // stretches.
  tblActions->setMaximumHeight(120);
  connect(tblActions, &QTableWidget::currentCellChanged, this,
          [this](int row) { ActionRowChosen(row); });

  pnlAction = new QStackedWidget(page);
  pnlAction->setObjectName("pnlAction");
  // The three pages are created without a parent; addWidget below reparents them into the stack,
  // which then owns them.
  BuildActionPanels();
  pnlAction->addWidget(pnlExec);
  pnlAction->addWidget(pnlEmail);
  pnlAction->addWidget(pnlMessage);
  ckbVistaHighestPrivileges = new QCheckBox("Run with highest privileges", page);
  ckbVistaHighestPrivileges->setObjectName("ckbVistaHighestPrivileges");

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tblActions);
  layout->addWidget(pnlAction, 1);
  layout->addWidget(ckbVistaHighestPrivileges);
  auto* tab_layout = new QVBoxLayout(this);
  tab_layout->addWidget(pnlTaskFirstGeneration);
  tab_layout->addWidget(pnlActions, 1);
  tab_layout->addStretch(0);
  pnlTaskFirstGeneration->setVisible(first_generation_);
  pnlActions->setVisible(!first_generation_);
}

// The first generation's task: its program, parameters and folder.
void TTaskTab::BuildFirstGenerationPanel() {
  pnlTaskFirstGeneration = new QWidget(this);
  pnlTaskFirstGeneration->setObjectName("pnlTaskFirstGeneration");
  edtTaskName = new QLineEdit(pnlTaskFirstGeneration);
  edtTaskName->setObjectName("edtTaskName");
  // The name and program fields are read-only: the program changes only through Browse, which also
  // updates the icon.
  edtTaskName->setReadOnly(true);
  edtTaskName->setAccessibleName("Task name");
  imgIcon = new QLabel(pnlTaskFirstGeneration);
  imgIcon->setObjectName("imgIcon");
  edtApplication = new QLineEdit(pnlTaskFirstGeneration);
  edtApplication->setObjectName("edtApplication");
  edtApplication->setReadOnly(true);
  btnBrowseXP = new QPushButton("&Browse...", pnlTaskFirstGeneration);
  btnBrowseXP->setObjectName("btnBrowseXP");
  edtParameters = new QLineEdit(pnlTaskFirstGeneration);
  edtParameters->setObjectName("edtParameters");
  edtWorkDir = new QLineEdit(pnlTaskFirstGeneration);
  edtWorkDir->setObjectName("edtWorkDir");
  edtCreator = new QLineEdit(pnlTaskFirstGeneration);
  edtCreator->setObjectName("edtCreator");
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
    // An empty result leaves both the program and its icon unchanged.
    if (file.empty()) return;
    edtApplication->setText(QString::fromStdString(file));
    imgIcon->setPixmap(FileIconByName(file).pixmap(32, 32));
  });
}

// The second generation's actions: a program, an e-mail, a message.
void TTaskTab::BuildActionPanels() {
  pnlExec = new QWidget();
  pnlExec->setObjectName("pnlExec");
  edtExecName = new QLineEdit(pnlExec);
  edtExecName->setObjectName("edtExecName");
  edtExecParameters = new QLineEdit(pnlExec);
  edtExecParameters->setObjectName("edtExecParameters");
  edtExecStartIn = new QLineEdit(pnlExec);
  edtExecStartIn->setObjectName("edtExecStartIn");
  btnBrowse = new QPushButton("Browse...", pnlExec);
  btnBrowse->setObjectName("btnBrowse");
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
    // Unlike the first generation's Browse, this one shows no icon for the chosen program.
    if (!file.empty()) edtExecName->setText(QString::fromStdString(file));
  });
  pnlEmail = new QWidget();
  pnlEmail->setObjectName("pnlEmail");
  edtMailFrom = new QLineEdit(pnlEmail);
  edtMailFrom->setObjectName("edtMailFrom");
  edtMailTo = new QLineEdit(pnlEmail);
  edtMailTo->setObjectName("edtMailTo");
  edtMailSubject = new QLineEdit(pnlEmail);
  edtMailSubject->setObjectName("edtMailSubject");
  edtMailServer = new QLineEdit(pnlEmail);
  edtMailServer->setObjectName("edtMailServer");
  memMailMessage = new QPlainTextEdit(pnlEmail);
  memMailMessage->setObjectName("memMailMessage");
  // Tab moves focus to the next field instead of typing a tab character, so keyboard navigation
  // through the form keeps working.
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
  pnlMessage->setObjectName("pnlMessage");
  edtMessTitle = new QLineEdit(pnlMessage);
  edtMessTitle->setObjectName("edtMessTitle");
  memMessText = new QPlainTextEdit(pnlMessage);
  memMessText->setObjectName("memMessText");
  memMessText->setTabChangesFocus(true);
  {
    auto* form = new QFormLayout(pnlMessage);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(BuddyLabel("&Title:", edtMessTitle, pnlMessage), edtMessTitle);
    form->addRow(BuddyLabel("&Message:", memMessText, pnlMessage), memMessText);
  }
}

void TTaskTab::Load() {
  if (first_generation_) {
    edtTaskName->setText(QString::fromStdString(item_->Name()));
    const std::string application = item_->GetApplicationName();
    edtApplication->setText(QString::fromStdString(application));
    imgIcon->setPixmap(FileIconByName(application).pixmap(32, 32));
    edtParameters->setText(QString::fromStdString(item_->GetParameters()));
    edtWorkDir->setText(QString::fromStdString(item_->GetWorkingDirectory()));
    edtCreator->setText(QString::fromStdString(item_->GetCreator()));
    return;
  }
  LoadActions();
  // Only root may change the run level. For anyone else the box is disabled and shown cleared
  // whatever the task holds, and Save then leaves RunLevel untouched; RunLevel 1 shows as checked.
  const bool admin = UserIsRoot();
  ckbVistaHighestPrivileges->setEnabled(admin);
  ckbVistaHighestPrivileges->setChecked(admin && item_->TaskDefinition()->Principal.RunLevel == 1);
  if (!admin) {
    ckbVistaHighestPrivileges->setToolTip("Only root can run a task with highest privileges.");
  }
}

void TTaskTab::LoadActions() {
  std::vector<std::string> descriptions, kinds;
  std::vector<int> types;
  item_->GetTasksLists(&descriptions, &kinds, &types);
  // Signals are blocked while the rows are filled, so currentCellChanged cannot reach
  // ActionRowChosen with a half-built table or save the previous row's fields into an action of
  // the new list.
  tblActions->blockSignals(true);
  tblActions->setRowCount(static_cast<int>(kinds.size()));
  // descriptions and types are indexed up to the size of kinds, so GetTasksLists must fill all
  // three to the same length.
  for (size_t i = 0; i < kinds.size(); ++i) {
    auto* kind = new QTableWidgetItem(QString::fromStdString(kinds[i]));
    kind->setData(Qt::UserRole, types[i]);
    tblActions->setItem(static_cast<int>(i), 0, kind);
    tblActions->setItem(static_cast<int>(i), 1,
                        new QTableWidgetItem(QString::fromStdString(descriptions[i])));
  }
  tblActions->blockSignals(false);
  // Reset before choosing row 0, so ActionRowChosen neither saves a row of the old list nor skips
  // row 0 as already shown. setCurrentCell may already call it through the signal; the direct call
  // then returns early, and it still loads the row when the current cell did not change.
  current_row_ = -1;
  if (!kinds.empty()) {
    tblActions->setCurrentCell(0, 0);
    ActionRowChosen(0);
  }
  // With no actions the page is hidden, and FirstField falls back to the table.
  pnlAction->setVisible(!kinds.empty());
}

void TTaskTab::Save() {
  if (first_generation_) {
    item_->SetApplicationName(edtApplication->text().toStdString());
    item_->SetParameters(edtParameters->text().toStdString());
    item_->SetWorkingDirectory(edtWorkDir->text().toStdString());
    item_->SetCreator(edtCreator->text().toStdString());
    return;
  }
  // A disabled box means the user is not root; the stored run level is kept as loaded.
  if (ckbVistaHighestPrivileges->isEnabled()) {
    item_->TaskDefinition()->Principal.RunLevel = ckbVistaHighestPrivileges->isChecked() ? 1 : 0;
  }
  // Rows left earlier were saved by ActionRowChosen, so only the row still shown is written here;
  // then the item's current action is set back to the first.
  if (current_row_ >= 0) SaveAction(current_row_);
  item_->SetCurrentAction(1);
}

QWidget* TTaskTab::FirstField() const {
  if (first_generation_) return edtParameters;  // name and program are changed elsewhere
  QWidget* first = nullptr;
  // Takes a line edit of the page shown, such as the title, the message page's only one. With no
  // actions shown, or no line edit found, the table is the first field.
  if (pnlAction->isVisibleTo(window()) && pnlAction->currentWidget() != nullptr) {
    first = pnlAction->currentWidget()->findChild<QLineEdit*>();
  }
  return first != nullptr ? first : tblActions;
}

void TTaskTab::LoadAction(int row) {
  // The item numbers its actions from 1, so row 0 is action 1. The getters below read whichever
  // action is current, so this call must come first.
  item_->SetCurrentAction(row + 1);
  const int kind = ActionAt(row);
  // A type that is none of the three leaves every field as it was, and ShowAction still shows the
  // program page for it.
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

void TTaskTab::SaveAction(int row) {
  // Uses the same numbering as LoadAction; the setters below write into the action made current
  // here.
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

void TTaskTab::ShowAction(int row) {
  const int kind = ActionAt(row);
  // Any type other than e-mail or message falls back to the program page.
  pnlAction->setCurrentWidget(kind == kActionEmail         ? pnlEmail
                              : kind == kActionShowMessage ? pnlMessage
                                                           : pnlExec);
}

int TTaskTab::ActionAt(int row) const {
  // Needs a filled row, because item(row, 0) is null outside the rows LoadActions created; callers
  // pass only rows in range.
  return tblActions->item(row, 0)->data(Qt::UserRole).toInt();
}

void TTaskTab::ActionRowChosen(int row) {
  // currentCellChanged reports -1 when no row is current; that value, a row past the end and the
  // row already shown are all ignored.
  if (row < 0 || row >= tblActions->rowCount() || row == current_row_) return;
  // Saves the old row before LoadAction moves the item's current action; otherwise the fields
  // would be written into the new action.
  if (current_row_ >= 0) SaveAction(current_row_);
  current_row_ = row;
  LoadAction(row);
  ShowAction(row);
}

}  // namespace lorvant
