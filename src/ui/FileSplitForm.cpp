#include "ui/FileSplitForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "engine/FileSplitSessionExecutor.h"
#include "engine/KeyColumn.h"
#include "engine/PieceNames.h"
#include "engine/ProgressConvertOutputer.h"
#include "fs/FileUtil.h"
#include "fs/OutputFolder.h"
#include "os/Env.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/SessionSaver.h"
#include "textio/Compression.h"
#include "ui/Desktop.h"
#include "ui/FileNameEdit.h"
#include "ui/GUIProgressMonitor.h"
#include "ui/LineCountWorker.h"
#include "ui/LinesSpinBox.h"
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

void TFileSplitForm::BuildControls() {
  BuildTaskFields();
  BuildButtons();
  BuildOutputTabs();
  LayOutControls();
  SetTabOrder();
}

void TFileSplitForm::BuildTaskFields() {
  lblSourceFile = new QLabel("&Text File:", this);
  edtToSplitFile = new TFileNameEdit(TFileNameEdit::Kind::kOpenFile, this);
  edtToSplitFile->Filter = kSourceFilter;
  edtToSplitFile->SetAccessibleLabel("Text File:");
  lblSourceFile->setBuddy(edtToSplitFile->LineEdit());
  lblFileSize = new QLabel("File Size: ", this);
  lblFileLines = new QLabel("File Lines: ", this);
  lblFileSize->setWordWrap(true);
  lblFileSize->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblFileLines->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblOutputFolder = new QLabel("&Output Folder: ", this);
  deOutputFolder = new TFileNameEdit(TFileNameEdit::Kind::kFolder, this);
  deOutputFolder->SetAccessibleLabel("Output Folder:");
  lblOutputFolder->setBuddy(deOutputFolder->LineEdit());
  lblMaxLines = new QLabel("&Max Lines per Split File", this);
  seLinesCount = new TLinesSpinBox(this);
  seLinesCount->setRange(1, kMaxLines);
  seLinesCount->setValue(10000);
  seLinesCount->setAccelerated(true);
  seLinesCount->setAccessibleName("Max Lines per Split File");
  seLinesCount->setMinimumWidth(seLinesCount->fontMetrics().horizontalAdvance("1000000000") + 48);
  lblMaxLines->setBuddy(seLinesCount);
  const int number_width = seLinesCount->minimumWidth();
  lblParts = new QLabel("&Equal Parts", this);
  seParts = new TLinesSpinBox(this);
  seParts->setRange(0, kMaxParts);
  seParts->setValue(0);
  seParts->setSpecialValueText("off");
  seParts->setAccessibleName("Equal Parts");
  seParts->setToolTip(
      "N pieces of nearly equal size instead of a number of lines: each line (or\n"
      "record) goes to the piece in whose share of the file's bytes it starts.");
  seParts->setMinimumWidth(number_width);
  lblParts->setBuddy(seParts);
  lblHeaderLines = new QLabel("&Header Lines", this);
  seHeaderLines = new TLinesSpinBox(this);
  seHeaderLines->setRange(0, kMaxHeaderLines);
  seHeaderLines->setValue(0);
  seHeaderLines->setAccessibleName("Header Lines");
  seHeaderLines->setToolTip("The first N lines of the text file start every piece; 0 for none.");
  seHeaderLines->setMinimumWidth(number_width);
  lblHeaderLines->setBuddy(seHeaderLines);
  lblMaxBytes = new QLabel("Max &Bytes per Split File", this);
  edtMaxBytes = new QLineEdit(this);
  edtMaxBytes->setPlaceholderText("no limit");
  edtMaxBytes->setAccessibleName("Max Bytes per Split File");
  edtMaxBytes->setToolTip(
      "A piece ends before it would grow past this size. Bytes, or a number with K, M or G\n"
      "(1K = 1024 bytes), such as 500K, 10M or 2G; empty for no limit.");
  edtMaxBytes->setMinimumWidth(number_width);
  lblMaxBytes->setBuddy(edtMaxBytes);
  chkCsvRecords = new QCheckBox("CS&V records (quoted line breaks stay in their record)", this);
  chkCsvRecords->setAccessibleName(chkCsvRecords->text().remove('&'));
  chkCsvRecords->setToolTip(
      "A line break inside a quoted CSV field does not end the record,\n"
      "so no record is cut in two between pieces.");
  chkKeepLineEnds = new QCheckBox("&Keep each line's own line end", this);
  chkKeepLineEnds->setAccessibleName(chkKeepLineEnds->text().remove('&'));
  chkKeepLineEnds->setToolTip(
      "Each line keeps the end it has in the text file (LF, CR LF or CR)\n"
      "instead of ending with CR LF.");
  lblCompress = new QLabel("&Compress pieces:", this);
  cmbCompress = new QComboBox(this);
  cmbCompress->addItem("None", QString());
  cmbCompress->addItem("gzip", QString("gz"));
  cmbCompress->addItem("zstd", QString("zst"));
  cmbCompress->setAccessibleName("Compress pieces:");
  cmbCompress->setMinimumWidth(number_width);
  cmbCompress->setToolTip(
      "Each piece is written compressed (1.txt.gz or 1.txt.zst), as gzip -d or zstd -d\n"
      "read it back; Max Bytes counts the bytes before compression.");
  lblCompress->setBuddy(cmbCompress);
  lblPiecePrefix = new QLabel("Piece &name prefix:", this);
  edtPiecePrefix = new QLineEdit(this);
  edtPiecePrefix->setPlaceholderText("none");
  edtPiecePrefix->setAccessibleName("Piece name prefix:");
  edtPiecePrefix->setToolTip(
      "Text each piece's name starts with: orders_ names them orders_1.txt, orders_2.txt, ...");
  edtPiecePrefix->setMinimumWidth(number_width);
  lblPiecePrefix->setBuddy(edtPiecePrefix);
  lblPieceDigits = new QLabel("Number dig&its:", this);
  sePieceDigits = new TLinesSpinBox(this);
  sePieceDigits->setRange(0, kMaxPieceDigits);
  sePieceDigits->setValue(0);
  sePieceDigits->setSpecialValueText("as is");
  sePieceDigits->setAccessibleName("Number digits:");
  sePieceDigits->setToolTip(
      "Piece numbers padded with zeros to this many digits (3: 001.txt, 002.txt, ...),\n"
      "so the names sort in the pieces' order.");
  sePieceDigits->setMinimumWidth(number_width);
  lblPieceDigits->setBuddy(sePieceDigits);
  lblSplitByColumn = new QLabel("Split b&y Column:", this);
  edtSplitByColumn = new QLineEdit(this);
  edtSplitByColumn->setPlaceholderText("off");
  edtSplitByColumn->setAccessibleName("Split by Column:");
  edtSplitByColumn->setToolTip(
      "A file per value of this column, named after the value (Paris.csv, ...): the column's\n"
      "name in the first header line, or its number from 1. Fields are read as CSV. With\n"
      "Max Lines above 0, a value's lines go on in Paris_2.csv, Paris_3.csv, ...");
  edtSplitByColumn->setMinimumWidth(number_width);
  lblSplitByColumn->setBuddy(edtSplitByColumn);
  lblDelimiter = new QLabel("&Delimiter:", this);
  cmbDelimiter = new QComboBox(this);
  cmbDelimiter->addItem("Comma ( , )", QString());
  cmbDelimiter->addItem("Semicolon ( ; )", QString(";"));
  cmbDelimiter->addItem("Tab", QString("\\t"));
  cmbDelimiter->addItem("Pipe ( | )", QString("|"));
  cmbDelimiter->setAccessibleName("Delimiter:");
  cmbDelimiter->setMinimumWidth(number_width);
  cmbDelimiter->setToolTip("What separates the fields of the key column's lines.");
  lblDelimiter->setBuddy(cmbDelimiter);
}

void TFileSplitForm::BuildButtons() {
  btnSplit = new QPushButton("&Split", this);
  btnStop = new QPushButton("Sto&p", this);
  btnSave = new QPushButton("S&ave Task", this);
  btnStop->setEnabled(false);
  for (QPushButton* b : {btnSplit, btnStop, btnSave}) b->setAutoDefault(false);
  btnSplit->setDefault(true);
}

// The Progress and Log pages below the buttons.
void TFileSplitForm::BuildOutputTabs() {
  pgcOutput = new QTabWidget(this);
  tsProgress = new QWidget();
  tsOutput = new QWidget();
  lblNotify = new QLabel(tsProgress);
  lblNotify->setWordWrap(true);
  pbSave = new QProgressBar(tsProgress);
  pbSave->setTextVisible(false);
  pbSave->setAccessibleName("Progress");
  lblPercent = new QLabel(tsProgress);
  lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100 %") + 8);
  lblMessage = new QLabel(tsProgress);
  lblMessage->setAlignment(Qt::AlignCenter);
  lblMessage->setWordWrap(true);
  auto* progress_layout = new QVBoxLayout(tsProgress);
  progress_layout->addWidget(lblNotify);
  progress_layout->addWidget(pbSave);
  auto* message_row = new QHBoxLayout();
  message_row->addWidget(lblPercent);
  message_row->addWidget(lblMessage, 1);
  progress_layout->addLayout(message_row);
  progress_layout->addStretch(1);
  memOutput = new QPlainTextEdit(tsOutput);
  memOutput->setReadOnly(true);
  memOutput->setAccessibleName("Log");
  memOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* output_layout = new QVBoxLayout(tsOutput);
  output_layout->setContentsMargins(2, 2, 2, 2);
  output_layout->addWidget(memOutput);
  pgcOutput->addTab(tsProgress, "P&rogress");
  pgcOutput->addTab(tsOutput, "&Log");
}

void TFileSplitForm::LayOutControls() {
  auto* grid = new QGridLayout();
  grid->addWidget(lblSourceFile, 0, 0);
  grid->addWidget(edtToSplitFile, 0, 1, 1, 2);
  grid->addWidget(lblFileSize, 1, 1);
  grid->addWidget(lblFileLines, 1, 2);
  grid->addWidget(lblOutputFolder, 2, 0);
  grid->addWidget(deOutputFolder, 2, 1, 1, 2);
  grid->addWidget(lblMaxLines, 3, 0);
  grid->addWidget(seLinesCount, 3, 1, Qt::AlignLeft);
  grid->addWidget(lblParts, 4, 0);
  grid->addWidget(seParts, 4, 1, Qt::AlignLeft);
  grid->addWidget(lblHeaderLines, 5, 0);
  grid->addWidget(seHeaderLines, 5, 1, Qt::AlignLeft);
  grid->addWidget(lblMaxBytes, 6, 0);
  grid->addWidget(edtMaxBytes, 6, 1, Qt::AlignLeft);
  grid->addWidget(chkCsvRecords, 7, 1, 1, 2);
  grid->addWidget(chkKeepLineEnds, 8, 1, 1, 2);
  grid->addWidget(lblCompress, 9, 0);
  grid->addWidget(cmbCompress, 9, 1, Qt::AlignLeft);
  grid->addWidget(lblPiecePrefix, 10, 0);
  grid->addWidget(edtPiecePrefix, 10, 1, Qt::AlignLeft);
  grid->addWidget(lblPieceDigits, 11, 0);
  grid->addWidget(sePieceDigits, 11, 1, Qt::AlignLeft);
  grid->addWidget(lblSplitByColumn, 12, 0);
  grid->addWidget(edtSplitByColumn, 12, 1, Qt::AlignLeft);
  grid->addWidget(lblDelimiter, 13, 0);
  grid->addWidget(cmbDelimiter, 13, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnSplit);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnSave);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->addWidget(pgcOutput, 1);

  resize(600, 630);
  // Never smaller than the controls need, so no text is cut off, and with
  // room left for the progress.
  setMinimumSize(layout->minimumSize().expandedTo(QSize(480, 550)));
}

// Top to bottom, each file box before its Browse button, and back round.
void TFileSplitForm::SetTabOrder() {
  setTabOrder(edtToSplitFile->LineEdit(), edtToSplitFile->BrowseButton());
  setTabOrder(edtToSplitFile->BrowseButton(), deOutputFolder->LineEdit());
  setTabOrder(deOutputFolder->LineEdit(), deOutputFolder->BrowseButton());
  setTabOrder(deOutputFolder->BrowseButton(), seLinesCount);
  setTabOrder(seLinesCount, seParts);
  setTabOrder(seParts, seHeaderLines);
  setTabOrder(seHeaderLines, edtMaxBytes);
  setTabOrder(edtMaxBytes, chkCsvRecords);
  setTabOrder(chkCsvRecords, chkKeepLineEnds);
  setTabOrder(chkKeepLineEnds, cmbCompress);
  setTabOrder(cmbCompress, edtPiecePrefix);
  setTabOrder(edtPiecePrefix, sePieceDigits);
  setTabOrder(sePieceDigits, edtSplitByColumn);
  setTabOrder(edtSplitByColumn, cmbDelimiter);
  setTabOrder(cmbDelimiter, btnSplit);
  setTabOrder(btnSplit, btnStop);
  setTabOrder(btnStop, btnSave);
  setTabOrder(btnSave, pgcOutput);
  setTabOrder(pgcOutput, memOutput);
  setTabOrder(memOutput, edtToSplitFile->LineEdit());
}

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
  const QString delimiter = QString::fromStdString(
      DelimiterOptionError(session_->Delimiter).empty() ? session_->Delimiter : "");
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
  session_->MaxBytes =
      max_bytes.empty() || session_->Parts > 0 || by_key ? 0 : ParseSizeText(max_bytes);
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
  session_->OptionError.clear();  // the boxes say what the run does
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
    refusal = OutputFolderRefusal(folder);
  }
  if (refusal.empty()) return true;
  Desktop().ShowMessage(this, refusal);
  deOutputFolder->LineEdit()->setFocus();
  return false;
}

bool TFileSplitForm::CheckMaxBytes() {
  const std::string text = TrimText(edtMaxBytes->text().toStdString());
  if (text.empty() || ParseSizeText(text) >= 0 || !edtMaxBytes->isEnabled()) return true;
  Desktop().ShowMessage(this, "Max bytes per split file must be a size such as 500K, 10M or 2G.");
  edtMaxBytes->setFocus();
  return false;
}

bool TFileSplitForm::CheckPiecePrefix() {
  const std::string prefix = edtPiecePrefix->text().toStdString();
  if (!edtPiecePrefix->isEnabled() || PiecePrefixError(prefix).empty()) return true;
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
  const std::string refusal = KeyColumnRefusal(task);
  if (refusal.empty()) return true;
  Desktop().ShowMessage(this, refusal);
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
