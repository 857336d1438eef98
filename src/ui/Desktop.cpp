/*
 * Puts the program's message boxes, file and folder pickers and file opening behind TDesktop.
 * QtDesktop does these through Qt, and SetDesktop can swap in another object for Desktop() to
 * return. The picker helpers choose where a picker starts and turn '|'-separated filters into Qt's
 * form. Open checks a local file itself before asking the desktop, and it answers with a number
 * that OpenFailureMessage turns into text.
 */
#include "ui/Desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <cerrno>
#include <vector>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "fs/AppFolders.h"
#include "fs/FileUtil.h"
#include "os/Env.h"

namespace lorvant {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The system's error number when the file or folder at path (as info says)
// cannot be read, else 0. Anything else (a FIFO, a device) is not opened:
// opening it could wait.
int CanRead(const std::string& path, const FileInfo& info) {
  // A folder is checked by opening it, and the error number of that open is the answer.
  if (info.is_dir) {
    UniqueFd folder;
    return Env::Default()->OpenFolder(kCurrentFolder, path, true, &folder).error_number();
  }
  if (!info.is_regular) return 0;
  try {
    Env::Default()->OpenForRead(path);
    return 0;
  } catch (const EFOpenError& e) {
    // An error that carries no number is reported as EIO, so a failure never reads as 0, which
    // means readable.
    return e.ErrorNumber() != 0 ? e.ErrorNumber() : EIO;
  }
}

QString DialogFolder(const std::string& start) {
  // Never the empty "Computer" view.
  if (start.empty()) return Q(GetDocumentsPath());
  QFileInfo info(Q(start));
  // A folder starts in itself and a file in the folder that holds it: '/home/a/x.txt' starts in
  // '/home/a'.
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

// A file picker whose typed name without extension gets default_ext.
std::string PickFile(QWidget* parent, QFileDialog::AcceptMode mode, const std::string& filter,
                     const std::string& default_ext, const std::string& start) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilter(Q(QtNameFilters(filter)));
  if (!default_ext.empty()) dialog.setDefaultSuffix(Q(default_ext));
  dialog.setDirectory(DialogFolder(start));
  // Naming a file here preselects it in the picker.
  if (!start.empty() && !QFileInfo(Q(start)).isDir()) dialog.selectFile(Q(start));
  // A cancelled dialog, or one with nothing selected, gives the empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().first().toStdString();
}

class QtDesktop final : public TDesktop {
 public:
  void ShowMessage(QWidget* parent, const std::string& text) override {
    QMessageBox::information(parent, "Lorvant", Q(text));
  }
  void ShowError(QWidget* parent, const std::string& text) override {
    QMessageBox::critical(parent, "Lorvant", Q(text));
  }
  bool AskOkCancel(QWidget* parent, const std::string& text) override {
    return QMessageBox::information(parent, "Lorvant", Q(text),
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  // warning picks the warning icon over the question icon. Either way No is the default button, so
  // Enter alone does not answer yes.
  bool AskYesNo(QWidget* parent, const std::string& text, bool warning) override {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox::StandardButton answer =
        warning ? QMessageBox::warning(parent, "Lorvant", Q(text), buttons, QMessageBox::No)
                : QMessageBox::question(parent, "Lorvant", Q(text), buttons, QMessageBox::No);
    return answer == QMessageBox::Yes;
  }
  std::string OpenFileName(QWidget* parent, const std::string& filter,
                           const std::string& default_ext, const std::string& start) override {
    return PickFile(parent, QFileDialog::AcceptOpen, filter, default_ext, start);
  }
  std::string SaveFileName(QWidget* parent, const std::string& filter,
                           const std::string& default_ext, const std::string& start) override {
    return PickFile(parent, QFileDialog::AcceptSave, filter, default_ext, start);
  }
  std::string FolderName(QWidget* parent, const std::string& start) override {
    return QFileDialog::getExistingDirectory(parent, QString(), DialogFolder(start)).toStdString();
  }
  // Returns 2 when a missing file's folder exists and 3 when it does not, 5 when reading is
  // refused with EACCES and 1 for any other read failure. After that it returns 42 when the
  // desktop accepted the URL and 31 when it did not. Targets that are not local files go straight
  // to the desktop.
  int Open(const std::string& target) override {
    QUrl url = QUrl::fromUserInput(Q(target), QString(), QUrl::AssumeLocalFile);
    if (url.isLocalFile()) {
      // The table's reasons for a file are known before the desktop is asked.
      const std::string path = url.toLocalFile().toStdString();
      const FileInfo info = Env::Default()->Stat(path);
      if (!info.exists) {
        const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
        return QFileInfo(folder).isDir() ? 2 : 3;
      }
      const int error = CanRead(path, info);
      if (error != 0) return error == EACCES ? 5 : 1;
    }
    return QDesktopServices::openUrl(url) ? 42 : 31;
  }
};

TDesktop* installed = nullptr;

}  // namespace

// A desktop installed with SetDesktop takes precedence; passing null to SetDesktop brings back the
// Qt one, which is built on first use.
TDesktop& Desktop() {
  static QtDesktop real;
  return installed != nullptr ? *installed : real;
}

void SetDesktop(TDesktop* desktop) { installed = desktop; }

// Trims the text first, and a name that is an existing folder is used as it is. Otherwise, if the
// name's folder part exists (with its last character dropped unless the part is one character
// long), a folder picker starts in that folder and a file picker gets the whole name, which
// PickFile then preselects. Anything else starts in the documents folder.
std::string PickerStart(const std::string& text, bool folder_picker) {
  const std::string name = TrimText(text);
  if (!name.empty()) {
    if (DirectoryExists(name)) return name;
    // A relative name has no folder the picker could know.
    std::string folder = ExtractFilePath(name);
    if (folder.size() > 1) folder.pop_back();
    if (!folder.empty() && DirectoryExists(folder)) return folder_picker ? folder : name;
  }
  return GetDocumentsPath();
}

std::string SavedTasksPickerStart() {
  const std::string documents = GetDocumentsPath();
  const std::string tasks = documents + "/Lorvant";
  // Gives the Lorvant subfolder only when documents is known and the subfolder exists; otherwise
  // it gives documents as it is.
  return !documents.empty() && DirectoryExists(tasks) ? tasks : documents;
}

// Turns text|patterns pairs into Qt's 'text (patterns)', joined by ';;'. For example, 'Text
// (*.a)|*.a;*.b|All|*' gives 'Text (*.a *.b);;All (*)'. A bracketed tail on the text is dropped
// and rebuilt from the patterns, runs of ';' and spaces become one space, and a last part without
// its pair is ignored.
std::string QtNameFilters(const std::string& filter) {
  std::vector<std::string> parts;
  SplitString(filter, '|', &parts);
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string text = TrimText(parts[i]);
    const size_t paren = text.rfind('(');
    if (paren != std::string::npos && text.back() == ')') text = TrimText(text.substr(0, paren));
    std::string patterns;
    for (char c : parts[i + 1]) {
      if (c == ';' || c == ' ') {
        if (!patterns.empty() && patterns.back() != ' ') patterns += ' ';
      } else {
        patterns += c;
      }
    }
    if (!out.empty()) out += ";;";
    out += text + " (" + TrimText(patterns) + ")";
  }
  return out;
}

// Codes missing from the table, including 1 and 42 from Open, get the default text.
std::string OpenFailureMessage(int code) {
  switch (code) {
    case 0:
      return "The operating system is out of memory or resources.";
    case 2:
      return "The specified file was not found.";
    case 3:
      return "The specified path was not found.";
    case 5:
      return "The operating system denied access to the specified file.";
    case 8:
      return "There was not enough memory to complete the operation.";
    case 11:
      return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image";
    case 26:
      return "A sharing violation occurred.";
    case 27:
      return "The filename association is incomplete or invalid.";
    case 28:
      return "The DDE transaction could not be completed because the request timed out.";
    case 29:
      return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not be completed because other DDE transactions were "
             "being processed.";
    case 31:
      return "There is no application associated with the given filename extension.";
    case 32:
      return "The specified dynamic-link library was not found.";
    default:
      return "Unknownrror in ShellExecte.";
  }
}

}  // namespace lorvant
