#include "ui/FileSplitForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cerrno>

#include "engine/FileSplitSessionExecutor.h"
#include "engine/KeyColumn.h"
#include "engine/ProgressConvertOutputer.h"
#include "fs/FileUtil.h"
#include "fs/OutputFolder.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/SessionSaver.h"
#include "ui/Desktop.h"
#include "ui/FileNameEdit.h"
#include "ui/GUIProgressMonitor.h"
#include "ui/LineCountWorker.h"
#include "ui/MemoLog.h"
#include "ui/SplitRun.h"
#include "ui/UnexpectedError.h"

namespace lorvant {
namespace {
const char* const kCounting = "File Lines: counting ...";
}  // namespace

const char* const TFileSplitForm::kSourceFilter =
    "Txt Files (*.*)|*.txt|CSV Files (*.csv)|*.csv|TSV Files (*.tsv)|*.tsv|JSON Files (*.json; "
    "*.jsonl)|*.json; *.jsonl|Log Files (*.log)|*.log|Compressed Files (*.gz; *.zst; "
    "*.xz)|*.gz; *.zst; *.xz|All files (*.*)|*.*";

TFileSplitForm::TFileSplitForm(TSessionManager* session_manager, QWidget* parent)
    : QDialog(parent),
      session_manager_(session_manager),
      run_(new TSplitRun(this)),
      counter_(new TLineCountWorker(this)) {
  setWindowTitle("Split Text File");
  BuildControls();

  session_ = std::make_unique<TFileSplitSession>();
  auto monitor = std::make_unique<TGUIProgressMonitor>();
  monitor_ = monitor.get();
  memo_ = std::make_unique<TMemoLog>(memOutput);
  outputer_ = std::make_unique<TProgressConvertOutputer>(std::move(monitor), nullptr);
  monitor_->Bind(pbSave, lblMessage, lblNotify, lblPercent);
  outputer_->LogMemo = memo_.get();
  executor_ = std::make_unique<TFileSplitSessionExecutor>();
  executor_->SetSession(session_.get());
  executor_->SetOutputer(outputer_.get());

  connect(edtToSplitFile, &TFileNameEdit::textChanged, this, &TFileSplitForm::edtToSplitFileChange);
  connect(btnSplit, &QPushButton::clicked, this, &TFileSplitForm::btnSplitClick);
  connect(btnStop, &QPushButton::clicked, this, &TFileSplitForm::btnStopClick);
  connect(btnSave, &QPushButton::clicked, this, &TFileSplitForm::btnSaveClick);
  connect(run_, &TSplitRun::finished, this, &TFileSplitForm::RunFinished);
  connect(counter_, &TLineCountWorker::counted, this, &TFileSplitForm::LinesCounted);
  connect(seParts, &QSpinBox::valueChanged, this, &TFileSplitForm::sePartsChange);
  connect(edtSplitByColumn, &QLineEdit::textChanged, this, &TFileSplitForm::edtSplitByColumnChange);
  edtSplitByColumnChange();
}

TFileSplitForm::~TFileSplitForm() {
  edtToSplitFile->disconnect(this);
  // The run's thread reports to the outputer, so it ends before them.
  delete run_;
  run_ = nullptr;
}

TGUIProgressMonitor& TFileSplitForm::Monitor() { return *monitor_; }

bool TFileSplitForm::Running() const { return run_ != nullptr && run_->Running(); }

void TFileSplitForm::LoadFromFile(const std::string& file_name) {
  session_->LoadFromFile(file_name);
  FillControls();
}

void TFileSplitForm::ReadFromFile(const std::string& file_name) {
  session_->ReadFromFile(file_name);
  FillControls();
}

void TFileSplitForm::FillControls() {
  edtToSplitFile->SetText(session_->SourceFile);
  deOutputFolder->SetText(session_->DestFolder);
  edtSplitByColumn->setText(QString::fromStdString(session_->SplitByColumn));
  seLinesCount->setValue(
      std::clamp<int32_t>(session_->MaxLines, seLinesCount->minimum(), kMaxLines));
  seParts->setValue(std::clamp<int32_t>(session_->Parts, 0, kMaxParts));
  seHeaderLines->setValue(std::clamp<int32_t>(session_->HeaderLines, 0, kMaxHeaderLines));
  // A size the task file held but that does not read as one shows as no limit.
  edtMaxBytes->setText(session_->MaxBytes > 0 ? QString::fromStdString(SizeText(session_->MaxBytes))
                                              : QString());
  if (csv_records_for_key_) {
    csv_records_choice_ = session_->CsvRecords;
  } else {
    chkCsvRecords->setChecked(session_->CsvRecords);
  }
  chkKeepLineEnds->setChecked(session_->KeepLineEnds);
  // A format the task file held but that is none shows as None.
  cmbCompress->setCurrentIndex(
      std::max(0, cmbCompress->findData(QString::fromStdString(session_->Compress))));
  // A delimiter the list lacks is added to it; one that is none shows as a comma.
  const QString delimiter =
      QString::fromStdString(CheckDelimiterOption(session_->Delimiter) ? session_->Delimiter : "");
  if (cmbDelimiter->findData(delimiter) < 0) cmbDelimiter->addItem(delimiter, delimiter);
  cmbDelimiter->setCurrentIndex(cmbDelimiter->findData(delimiter));
  edtPiecePrefix->setText(QString::fromStdString(session_->PiecePrefix));
  sePieceDigits->setValue(std::clamp<int32_t>(session_->PieceDigits, 0, kMaxPieceDigits));
  RefreshLabels(true);
}

void TFileSplitForm::CopyToSession() {
  // A number still being typed counts as the box makes it on leaving (Split
  // by its accelerator leaves the focus where it is).
  seLinesCount->interpretText();
  seHeaderLines->interpretText();
  seParts->interpretText();
  sePieceDigits->interpretText();
  session_->SourceFile = edtToSplitFile->Text();
  session_->DestFolder = deOutputFolder->Text();
  session_->MaxLines = seLinesCount->value();
  session_->HeaderLines = seHeaderLines->value();
  session_->Parts = seParts->value();
  // Equal parts are sized by the file alone: the limits they replace, off.
  const std::string max_bytes = TrimText(edtMaxBytes->text().toStdString());
  const bool by_key = ByKeyColumn();
  // The text was checked before (CheckMaxBytes).
  session_->MaxBytes =
      max_bytes.empty() || session_->Parts > 0 || by_key ? 0 : ParseSizeText(max_bytes).value_or(0);
  session_->CsvRecords = csv_records_for_key_ ? csv_records_choice_ : chkCsvRecords->isChecked();
  session_->KeepLineEnds = chkKeepLineEnds->isChecked();
  session_->Compress = cmbCompress->currentData().toString().toStdString();
  session_->SplitByColumn = by_key ? edtSplitByColumn->text().toStdString() : "";
  session_->Delimiter = session_->SplitByColumn.empty()
                            ? std::string()
                            : cmbDelimiter->currentData().toString().toStdString();
  // A value's files are named after it: the naming of numbered pieces, off.
  session_->PiecePrefix = by_key ? "" : edtPiecePrefix->text().toStdString();
  session_->PieceDigits = by_key ? 0 : sePieceDigits->value();
  if (!session_->SplitByColumn.empty()) session_->Parts = 0;
  session_->OptionsRead = Outcome();  // the boxes say what the run does
}

void TFileSplitForm::sePartsChange() {
  const bool by_key = ByKeyColumn();
  const bool by_lines = seParts->value() == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{lblMaxLines, seLinesCount}) {
    w->setEnabled(by_lines || by_key);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{lblMaxBytes, edtMaxBytes}) {
    w->setEnabled(by_lines && !by_key);
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblParts, seParts, chkCsvRecords, lblPiecePrefix,
                                       edtPiecePrefix, lblPieceDigits, sePieceDigits}) {
    w->setEnabled(!by_key);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{lblDelimiter, cmbDelimiter}) {
    w->setEnabled(by_key);
  }
  if (by_key != csv_records_for_key_) {
    if (by_key) csv_records_choice_ = chkCsvRecords->isChecked();
    chkCsvRecords->setChecked(by_key || csv_records_choice_);
    csv_records_for_key_ = by_key;
  }
}

void TFileSplitForm::edtSplitByColumnChange() {
  const bool by_key = ByKeyColumn();
  seLinesCount->setMinimum(by_key ? 0 : 1);
  seLinesCount->setSpecialValueText(by_key ? "no limit" : "");
  sePartsChange();
}

void TFileSplitForm::edtToSplitFileChange() {
  deOutputFolder->SetText(RemoveFileExt(WithoutCompressionSuffix(edtToSplitFile->Text())) +
                          "_split");
  RefreshLabels(false);
}

void TFileSplitForm::CheckSourceOpens(const std::string& source) {
  // An empty box names no file (expanded, it would name the current folder).
  if (source.empty()) throw EFOpenError("", ENOENT);
  Env::Default()->OpenForRead(ExpandFileName(source));
}

void TFileSplitForm::RefreshLabels(bool throw_error) {
  const std::string source = edtToSplitFile->Text();
  label_error_.clear();
  try {
    // Opening is quick and tells why a name cannot be read; the count,
    // which reads the whole file, goes to the worker.
    CheckSourceOpens(source);
    lblFileSize->setText(QString::fromStdString("File Size: " + FormatFileSize(source)));
    ShowLineCount(LineCount::kCounting);
    count_request_ = counter_->Request(source);
  } catch (const Exception& e) {
    // No count for a file that cannot be read; one on its way is stale.
    counter_->Cancel();
    count_request_ = 0;
    // An empty box is not reported: Split says so itself.
    label_error_ = source.empty() ? "" : e.Message();
    lblFileSize->setText(QString::fromStdString(source.empty() ? "File Size: " : label_error_));
    ShowLineCount(LineCount::kNone);
    if (throw_error) throw;
  }
}

void TFileSplitForm::LinesCounted(quint64 request, bool ok, qint64 lines) {
  if (request != count_request_) return;  // a newer text asked since
  ShowLineCount(ok ? LineCount::kCounted : LineCount::kNone, lines);
  emit linesCounted();
}

void TFileSplitForm::ShowLineCount(LineCount state, qint64 lines) {
  line_count_ = state;
  switch (state) {
    case LineCount::kNone:
      lblFileLines->setText("File Lines: ");
      break;
    case LineCount::kCounting:
      lblFileLines->setText(kCounting);
      break;
    case LineCount::kCounted:
      lblFileLines->setText("File Lines: " + QString::number(lines));
      break;
  }
}

bool TFileSplitForm::CheckBeforeRun() {
  if (TrimText(edtToSplitFile->Text()).empty()) {
    Desktop().ShowMessage(this, "select a text file");
    edtToSplitFile->LineEdit()->setFocus();
    return false;
  }
  // A name that cannot be read is the user's to mend, told once here (the
  // labels say it already), not left to fail the run. Asked afresh: the
  // file may have gone since the labels were filled.
  try {
    CheckSourceOpens(edtToSplitFile->Text());
  } catch (const Exception& e) {
    Desktop().ShowMessage(this, e.Message());
    edtToSplitFile->LineEdit()->setFocus();
    return false;
  }
  // Before the question below: a run refused later must not have cost the
  // user an answer about their files.
  if (!CheckMaxBytes()) return false;
  if (!CheckPiecePrefix()) return false;
  if (!CheckKeyColumn()) return false;
  if (!CheckOutputFolder()) return false;
  const std::string folder = deOutputFolder->Text();
  if (!folder.empty() && DirectoryExists(folder) && !IsDirectoryEmpty(folder) &&
      !Desktop().AskOkCancel(this, "Output folder should be empty, delete files in it?")) {
    deOutputFolder->LineEdit()->setFocus();
    return false;
  }
  if (seLinesCount->value() <= 0 && !ByKeyColumn()) {
    Desktop().ShowMessage(this, "\"Max Lines per Split File\" max > 0");
    seLinesCount->setFocus();
    return false;
  }
  return true;
}

bool TFileSplitForm::CheckOutputFolder() {
  // The run would refuse these too, but only as a failed run.
  const std::string folder = deOutputFolder->Text();
  std::string refusal;
  if (TrimText(folder).empty()) {
    refusal = "The output folder is not set.";
  } else if (FileExists(folder)) {
    refusal = "Cannot create folder \"" + folder + "\". A file of that name exists.";
  } else {
    refusal = CheckOutputFolderPath(folder).reason();
  }
  if (refusal.empty()) return true;
  Desktop().ShowMessage(this, refusal);
  deOutputFolder->LineEdit()->setFocus();
  return false;
}

bool TFileSplitForm::CheckMaxBytes() {
  const std::string text = TrimText(edtMaxBytes->text().toStdString());
  if (text.empty() || ParseSizeText(text) || !edtMaxBytes->isEnabled()) return true;
  Desktop().ShowMessage(this, "Max bytes per split file must be a size such as 500K, 10M or 2G.");
  edtMaxBytes->setFocus();
  return false;
}

bool TFileSplitForm::CheckPiecePrefix() {
  const std::string prefix = edtPiecePrefix->text().toStdString();
  if (!edtPiecePrefix->isEnabled() || CheckPiecePrefixOption(prefix)) return true;
  Desktop().ShowMessage(this,
                        "The piece name prefix must be at most 200 bytes with no / and no control "
                        "character.");
  edtPiecePrefix->setFocus();
  return false;
}

bool TFileSplitForm::ByKeyColumn() const {
  return !TrimText(edtSplitByColumn->text().toStdString()).empty();
}

bool TFileSplitForm::CheckKeyColumn() {
  if (!ByKeyColumn()) return true;
  const std::string column = edtSplitByColumn->text().toStdString();
  TFileSplitSession task;
  task.SourceFile = edtToSplitFile->Text();
  seHeaderLines->interpretText();
  task.HeaderLines = seHeaderLines->value();
  task.SplitByColumn = column;
  task.Delimiter = cmbDelimiter->currentData().toString().toStdString();
  const Outcome column_check = lorvant::CheckKeyColumn(task);
  if (column_check) return true;
  Desktop().ShowMessage(this, column_check.reason());
  edtSplitByColumn->setFocus();
  return false;
}

void TFileSplitForm::btnSplitClick() {
  if (Running()) return;  // one run at a time on this session and outputer
  if (!CheckBeforeRun()) return;
  outputer_->Reset();
  CopyToSession();
  // A count still running would read the source beside the run; the run
  // counts it anyway and the label asks again when it has ended.
  if (line_count_ == LineCount::kCounting) {
    counter_->Cancel();
    ShowLineCount(LineCount::kNone);
  }
  SetRunning(true);
  run_->Start(executor_.get());
}

void TFileSplitForm::btnStopClick() { run_->Stop(); }

void TFileSplitForm::btnSaveClick() {
  if (Running() || session_manager_ == nullptr) return;
  if (!CheckMaxBytes() || !CheckPiecePrefix()) return;
  CopyToSession();
  session_manager_->SaveSession(session_.get());
}

void TFileSplitForm::SetRunning(bool running) {
  btnStop->setEnabled(running);
  // The run reads the task while it works, so nothing may change it meanwhile.
  for (QWidget* w : std::initializer_list<QWidget*>{
           edtToSplitFile, deOutputFolder, seLinesCount, seParts, seHeaderLines, edtMaxBytes,
           chkCsvRecords, chkKeepLineEnds, cmbCompress, edtPiecePrefix, sePieceDigits,
           edtSplitByColumn, cmbDelimiter, btnSplit, btnSave}) {
    w->setEnabled(!running);
  }
  if (!running) sePartsChange();  // the boxes that parts replace stay off
  if (running) {
    btnStop->setFocus();
  } else {
    btnSplit->setFocus();
  }
}

void TFileSplitForm::RunFinished(bool, const QString& error) {
  // Files (not folders) in the output folder with the pieces' extension:
  // the text's (a compressed source's without its suffix), and theirs.
  const std::string ext = PieceExt(session_->SourceFile, PieceCompressionOf(session_->Compress));
  const int files = CountFiles(session_->DestFolder + "/", "*" + ext, false);
  memo_->AddLine("Split to " + std::to_string(files) + " files.");
  SetRunning(false);
  if (line_count_ == LineCount::kNone && label_error_.empty()) RefreshLabels(false);
  if (!error.isEmpty()) ReportUnexpectedError(error.toStdString());
  emit runFinished();
  if (close_after_run_) {
    close_after_run_ = false;
    QDialog::reject();
  }
}

void TFileSplitForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Typing goes into the text file's name whenever the window comes up.
  if (!event->spontaneous() && !Running()) edtToSplitFile->LineEdit()->setFocus();
}

void TFileSplitForm::reject() {
  if (Running()) {
    // QDialog's close event comes here too, and ignores the close while
    // the window stays up; the window answers meanwhile.
    close_after_run_ = true;
    run_->Stop();
    return;
  }
  QDialog::reject();
}

}  // namespace lorvant
