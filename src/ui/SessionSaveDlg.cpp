/*
 * Runs the "Save Session" dialog: a description, a file name box and three buttons. OK and the
 * batch button both call CheckFileName first and accept only when it passes. So Execute returns
 * true only after the name has been completed and written back into the box, and the file either
 * exists or has just been created. The batch button also raises MakeBatchFlag, which the caller
 * reads through MakeBatch().
 */
#include "ui/SessionSaveDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/TextUtil.h"
#include "fs/AppFolders.h"
#include "fs/FileUtil.h"
#include "ui/Desktop.h"
#include "ui/FileNameEdit.h"

namespace lorvant {

// Needs the dialog to have its layout already, since layout() is dereferenced; the constructor
// therefore calls it last. SetFixedSize makes the dialog take its layout's size hint and keeps the
// user from resizing it. setAutoFillBackground is what makes the window paint the palette's
// colour.
void StyleAsSmallDialog(QDialog* dialog) {
  QPalette palette = dialog->palette();
  palette.setColor(QPalette::Window, QColor(255, 251, 240));
  dialog->setPalette(palette);
  dialog->setAutoFillBackground(true);
  dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Save Session");
  lblSessionDesc = new QLabel(this);
  lblSessionDesc->setObjectName("lblSessionDesc");
  lblSessionDesc->setWordWrap(true);
  lblSessionDesc->setMinimumWidth(520);
  lblSessionFile = new QLabel("&Session File", this);
  lblSessionFile->setObjectName("lblSessionFile");
  edtSessionFile = new TFileNameEdit(TFileNameEdit::Kind::kSaveFile, this);
  edtSessionFile->setObjectName("edtSessionFile");
  edtSessionFile->SetAccessibleLabel("Session File");
  // The buddy is the inner line edit, so the label's Alt+S puts the cursor straight into the text.
  lblSessionFile->setBuddy(edtSessionFile->LineEdit());
  btnSave = new QPushButton("&OK", this);
  btnSave->setObjectName("btnSave");
  btnBatch = new QPushButton("Save && Make &Batch File", this);
  btnBatch->setObjectName("btnBatch");
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  // As the default button, OK is what Enter in the name box presses, so Enter runs the same check.
  btnSave->setDefault(true);

  auto* row = new QHBoxLayout();
  row->addWidget(lblSessionFile);
  row->addWidget(edtSessionFile, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnSave);
  buttons->addWidget(btnBatch);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblSessionDesc);
  layout->addLayout(row);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  StyleAsSmallDialog(this);

  connect(btnSave, &QPushButton::clicked, this, &TSessionSaveDlg::btnSaveClick);
  connect(btnBatch, &QPushButton::clicked, this, &TSessionSaveDlg::btnBatchClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  edtSessionFile->LineEdit()->setFocus();
}

void TSessionSaveDlg::SetFileName(const std::string& name) { edtSessionFile->SetText(name); }
void TSessionSaveDlg::SetFilter(const std::string& filter) { edtSessionFile->Filter = filter; }
void TSessionSaveDlg::SetDefaultExt(const std::string& ext) { edtSessionFile->DefaultExt = ext; }
void TSessionSaveDlg::SetDescription(const std::string& text) {
  lblSessionDesc->setText(QString::fromStdString(text));
}
std::string TSessionSaveDlg::FileName() const { return edtSessionFile->Text(); }

// Confirmed is cleared before exec, so Cancel, Esc or the close box return false. Only the two
// button slots set it, and only after CheckFileName passes.
bool TSessionSaveDlg::Execute() {
  Confirmed = false;
  exec();
  return Confirmed;
}

// Example: " my notes " is trimmed to "my notes". It has no '/', so it becomes "my_notes" inside
// the documents folder's Lorvant folder. With DefaultExt "sft" it ends as
// ".../Lorvant/my_notes.sft".
bool TSessionSaveDlg::CheckFileName() {
  auto fail = [this](const std::string& message) {
    Desktop().ShowMessage(this, message);
    edtSessionFile->LineEdit()->setFocus();
    return false;
  };
  std::string name = TrimText(edtSessionFile->Text());
  if (name.empty()) return fail("Please choose/enter Sessoin file.");
  if (name.find('/') == std::string::npos) {
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string folder = GetDocumentsPath() + "/Lorvant";
    (void)ForceFolder(folder);  // a failure shows when the file is created below
    name = folder + "/" + name;
  }
  // The default extension is added only when the name has none; a name that carries any extension
  // keeps it.
  if (ExtractFileExt(name).empty() && !edtSessionFile->DefaultExt.empty()) {
    name += "." + edtSessionFile->DefaultExt;
  }
  // Written back so that FileName() returns the completed name and the user sees where the file
  // goes.
  edtSessionFile->SetText(name);
  // An existing file passes without being touched; otherwise TryCreateFile's empty result means
  // the file was made.
  if (FileExists(name)) return true;
  const std::string error = TryCreateFile(name);
  if (error.empty()) return true;
  // The system's reason alone: the file error names the file already.
  const std::string reason = TextAfter(error, "\". ");
  // When the error holds no "\". " the whole error text is shown instead.
  return fail("Can not create Session file \"" + name + "\": " + (reason.empty() ? error : reason) +
              ", please select another file.");
}

void TSessionSaveDlg::btnSaveClick() {
  if (!CheckFileName()) return;
  Confirmed = true;
  accept();
}

void TSessionSaveDlg::btnBatchClick() {
  if (!CheckFileName()) return;
  // Set before accept so that MakeBatch() reports it once Execute has returned.
  MakeBatchFlag = true;
  Confirmed = true;
  accept();
}

}  // namespace lorvant
