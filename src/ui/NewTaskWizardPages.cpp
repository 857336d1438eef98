// The wizard's pages: their fields made and laid out, once, when the
// wizard is built; NewTaskWizard.cpp is what they do.
#include "ui/NewTaskWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/SchedulePicker.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {

// Made without a parent and returned for the caller to place; every field is created as a child of
// the page, so the fields live as long as it does, and their object names let them be found by
// name.
QWidget* TNewTaskWizard::BuildCustomData() {
  auto* page = new QWidget();
  edtApplicationName = new QLineEdit(page);
  edtApplicationName->setObjectName("edtApplicationName");
  btnBrowse = new QPushButton("&Browse...", page);
  btnBrowse->setObjectName("btnBrowse");
  edtParameters = new QLineEdit(page);
  edtParameters->setObjectName("edtParameters");
  edtWorkDir = new QLineEdit(page);
  edtWorkDir->setObjectName("edtWorkDir");
  edtCreator = new QLineEdit(page);
  edtCreator->setObjectName("edtCreator");
  memComments = new QPlainTextEdit(page);
  memComments->setObjectName("memComments");
  memComments->setPlaceholderText("Type your comments here...");
  // Tab leaves the comments box for the next field instead of typing a tab character into the
  // text.
  memComments->setTabChangesFocus(true);
  ckbVistaHighestPrivileges = new QCheckBox("Run with highest privileges", page);
  ckbVistaHighestPrivileges->setObjectName("ckbVistaHighestPrivileges");
  connect(btnBrowse, &QPushButton::clicked, this, &TNewTaskWizard::btnBrowseClick);
  // Each edit of the program path re-runs UpdateNextEnabled, so Next follows the field as it is
  // typed or pasted.
  connect(edtApplicationName, &QLineEdit::textChanged, this, &TNewTaskWizard::UpdateNextEnabled);

  // The path field takes all spare width (stretch 1), and the Browse button keeps its own size at
  // the right.
  auto* app_row = new QHBoxLayout();
  app_row->addWidget(edtApplicationName, 1);
  app_row->addWidget(btnBrowse);
  auto* form = new QFormLayout(page);
  form->setContentsMargins(0, 0, 0, 0);
  // Each label is the buddy of its field, so its mnemonic, Alt+A here, moves focus to the field;
  // the application row's buddy is the line edit, not the button.
  form->addRow(BuddyLabel("&Application:", edtApplicationName, page), app_row);
  form->addRow(BuddyLabel("&Parameters:", edtParameters, page), edtParameters);
  form->addRow(BuddyLabel("&Work Dir:", edtWorkDir, page), edtWorkDir);
  form->addRow(BuddyLabel("&Creator:", edtCreator, page), edtCreator);
  form->addRow(BuddyLabel("C&omments:", memComments, page), memComments);
  // An empty label places the check box in the field column, lined up under the fields.
  form->addRow(QString(), ckbVistaHighestPrivileges);
  return page;
}

QWidget* TNewTaskWizard::BuildTaskName() {
  auto* page = new QWidget();
  edtTaskName = new QLineEdit(page);
  edtTaskName->setObjectName("edtTaskName");
  auto* name_label = BuddyLabel(
      "&Type a name for this task.  The task name can be the same name as the program name.",
      edtTaskName, page);
  // The prompt wraps instead of widening the page to its full length.
  name_label->setWordWrap(true);
  cmbPerform = new QComboBox(page);
  cmbPerform->setObjectName("cmbPerform");
  auto* perform = BuddyLabel("Perform this task:", cmbPerform, page);
  grpUser = new QGroupBox(page);
  grpUser->setObjectName("grpUser");
  grpUser->setAccessibleName("User");
  rbAnyUser = new QRadioButton("Any User", grpUser);
  rbAnyUser->setObjectName("rbAnyUser");
  rbSpecificUser = new QRadioButton("Specific User", grpUser);
  rbSpecificUser->setObjectName("rbSpecificUser");
  edUser = new QLineEdit(grpUser);
  edUser->setObjectName("edUser");
  edUser->setAccessibleName("Specific User");
  rbAnyUser->setChecked(true);
  auto* g1 = new QGridLayout(grpUser);
  g1->addWidget(rbAnyUser, 0, 0);
  g1->addWidget(rbSpecificUser, 1, 0);
  g1->addWidget(edUser, 1, 1);
  grpConnection = new QGroupBox(page);
  grpConnection->setObjectName("grpConnection");
  grpConnection->setAccessibleName("Connection");
  rbRemoteConnection = new QRadioButton("Connection from remote computer", grpConnection);
  rbRemoteConnection->setObjectName("rbRemoteConnection");
  rbLocalConnection = new QRadioButton("Connection from local computer", grpConnection);
  rbLocalConnection->setObjectName("rbLocalConnection");
  // Remote connection starts chosen; each group box makes its own two radio buttons exclusive, so
  // the user and connection choices do not clear each other.
  rbRemoteConnection->setChecked(true);
  auto* g2 = new QVBoxLayout(grpConnection);
  g2->addWidget(rbRemoteConnection);
  g2->addWidget(rbLocalConnection);
  connect(edtTaskName, &QLineEdit::textChanged, this, &TNewTaskWizard::UpdateNextEnabled);
  // Any change of kind, whether by mouse, keyboard or code, calls ComboBox1Change.
  connect(cmbPerform, &QComboBox::currentIndexChanged, this, &TNewTaskWizard::ComboBox1Change);
  // The user name field is usable only while Specific User is chosen.
  connect(rbSpecificUser, &QRadioButton::toggled, edUser, &QWidget::setEnabled);
  // toggled fires only on a change, and Specific User starts unchecked, so the field's first state
  // is set here, or it would stay enabled until the first toggle.
  edUser->setEnabled(false);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(name_label);
  layout->addWidget(edtTaskName);
  layout->addSpacing(8);
  layout->addWidget(perform);
  layout->addWidget(cmbPerform);
  layout->addWidget(grpUser);
  layout->addWidget(grpConnection);
  layout->addStretch(1);
  return page;
}

QWidget* TNewTaskWizard::BuildTriggerDetails() {
  auto* page = new QWidget();
  // The wizard style gives one day spin box and one weekday combo instead of check lists, a
  // 24-hour time, popup calendars and no empty panel.
  pnlSchedule = new TSchedulePicker(TSchedulePicker::Style::kWizard, page);
  pnlSchedule->setObjectName("pnlSchedule");
  // daysChanged comes from the weekday and month check boxes, so Next is re-checked whenever a
  // weekly or monthly schedule gains or loses its last day or month.
  connect(pnlSchedule, &TSchedulePicker::daysChanged, this, &TNewTaskWizard::UpdateNextEnabled);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnlSchedule);
  layout->addStretch(1);
  return page;
}

QWidget* TNewTaskWizard::BuildAccountInfo() {
  auto* page = new QWidget();
  lblAccountInfo = new QLabel(
      "Enter the name of a user of this computer.  The task will run as if it was started by "
      "that user.",
      page);
  lblAccountInfo->setObjectName("lblAccountInfo");
  lblAccountInfo->setWordWrap(true);
  edtAccount = new QLineEdit(page);
  edtAccount->setObjectName("edtAccount");
  lblPasswordNote = new QLabel(
      "No password is needed: the task runs from that user's own schedule.  Only root can "
      "schedule a task for another user.",
      page);
  lblPasswordNote->setObjectName("lblPasswordNote");
  lblPasswordNote->setWordWrap(true);
  // Each edit of the user name re-runs UpdateNextEnabled for this page's Next.
  connect(edtAccount, &QLineEdit::textChanged, this, &TNewTaskWizard::UpdateNextEnabled);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lblAccountInfo);
  layout->addSpacing(8);
  layout->addWidget(BuddyLabel("Enter the user n&ame:", edtAccount, page));
  layout->addWidget(edtAccount);
  layout->addSpacing(8);
  layout->addWidget(lblPasswordNote);
  layout->addStretch(1);
  return page;
}

QWidget* TNewTaskWizard::BuildFinished() {
  auto* page = new QWidget();
  lblTaskResult = new QLabel(page);
  lblTaskResult->setObjectName("lblTaskResult");
  lblTaskNextTime = new QLabel(page);
  lblTaskNextTime->setObjectName("lblTaskNextTime");
  // Both result labels are bold and wrap; they can be selected and copied with the mouse but not
  // edited.
  for (QLabel* l : {lblTaskResult, lblTaskNextTime}) {
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("You have successfully scheduled the following task:", page));
  layout->addWidget(lblTaskResult);
  layout->addSpacing(8);
  layout->addWidget(new QLabel("The scheduler will perform this task:", page));
  layout->addWidget(lblTaskNextTime);
  layout->addSpacing(12);
  layout->addWidget(new QLabel("Click Finish to add this task to your schedule.", page));
  // The second generation registers the task when its account is given.
  lblAlreadySaved = new QLabel(
      "The task is already saved with this schedule. Cancel asks whether to remove it.", page);
  lblAlreadySaved->setObjectName("lblAlreadySaved");
  lblAlreadySaved->setWordWrap(true);
  // Starts hidden, so a task not yet registered shows only the Finish prompt above.
  lblAlreadySaved->hide();
  layout->addSpacing(8);
  layout->addWidget(lblAlreadySaved);
  layout->addStretch(1);
  // The Advanced row is built for every wizard, below the stretch so that it sits at the foot of
  // the page; the header marks the button as first generation only.
  lblAdvanced = new QLabel("Click Advanced to set up additional properties for this task.", page);
  lblAdvanced->setObjectName("lblAdvanced");
  btnAdvanced = new QPushButton("&Advanced...", page);
  btnAdvanced->setObjectName("btnAdvanced");
  connect(btnAdvanced, &QPushButton::clicked, this, &TNewTaskWizard::btnAdvancedClick);
  auto* advanced = new QHBoxLayout();
  advanced->addWidget(lblAdvanced, 1);
  advanced->addWidget(btnAdvanced);
  layout->addLayout(advanced);
  return page;
}

}  // namespace lorvant
