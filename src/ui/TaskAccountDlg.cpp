/*
 * Builds the account dialog around one check box. Ticking "own account" disables the user name
 * fields through UpdateStates. SetUser ticks it for an empty name or "system", and User() maps a
 * ticked box back to "". AskTaskAccount shows the dialog modally and copies the answer out only on
 * OK.
 */
#include "ui/TaskAccountDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Mnemonics.h"

namespace lorvant {

TfrmTaskAccount::TfrmTaskAccount(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Task Account Details");
  edUserName = new QLineEdit(this);
  edUserName->setObjectName("edUserName");
  edUserName->setAccessibleName("User name");
  lblUserName = new QLabel("&User name:", this);
  lblUserName->setObjectName("lblUserName");
  lblUserName->setBuddy(edUserName);
  lblPasswordNote = new QLabel(
      "No password is needed or kept: the task runs from that user's own schedule.  Only root "
      "can schedule a task for another user.",
      this);
  lblPasswordNote->setObjectName("lblPasswordNote");
  lblPasswordNote->setWordWrap(true);
  ckbUseSystem = new QCheckBox("Use my own &account (no rights required)", this);
  ckbUseSystem->setObjectName("ckbUseSystem");
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnOK->setDefault(true);
  // Toggling the box by hand updates the fields through this signal.
  connect(ckbUseSystem, &QCheckBox::toggled, this, &TfrmTaskAccount::UpdateStates);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout();
  form->addRow(lblUserName, edUserName);
  form->addRow(lblPasswordNote);
  form->addRow(ckbUseSystem);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  setMinimumWidth(420);
  AssignMnemonics(this);
}

void TfrmTaskAccount::UpdateStates() {
  const bool own = ckbUseSystem->isChecked();
  lblUserName->setEnabled(!own);
  edUserName->setEnabled(!own);
  // Focus in the first field that takes input.
  (own ? static_cast<QWidget*>(ckbUseSystem) : edUserName)->setFocus();
}

void TfrmTaskAccount::SetUser(const std::string& user) {
  edUserName->setText(QString::fromStdString(user));
  // The comparison ignores case, so "SYSTEM" also picks the own account. The name is still put in
  // the box, so unticking shows it.
  ckbUseSystem->setChecked(user.empty() || QString::fromStdString(user).toLower() == "system");
  // Called directly because setChecked to the box's current state emits no toggled, and the fields
  // would otherwise keep stale states.
  UpdateStates();
}

std::string TfrmTaskAccount::User() const {
  // A ticked box gives "" whatever the name box holds; otherwise the name is trimmed of
  // surrounding spaces.
  return ckbUseSystem->isChecked() ? "" : edUserName->text().trimmed().toStdString();
}

// user must not be null: it is read before the dialog opens.
bool AskTaskAccount(std::string* user, QWidget* parent) {
  TfrmTaskAccount dialog(parent);
  dialog.SetUser(*user);
  // Any result but Accepted (Cancel, Esc, the close box) returns before *user is touched.
  if (dialog.exec() != QDialog::Accepted) return false;
  *user = dialog.User();
  return true;
}

}  // namespace lorvant
