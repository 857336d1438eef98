// The split window's controls: made, laid out and put in tab order once,
// when the window is built; FileSplitForm.cpp is what they do.
#include "ui/FileSplitForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "splittasks/FileSplitSession.h"
#include "ui/FileNameEdit.h"

namespace lorvant {

// Every widget must exist before LayOutControls places it and SetTabOrder chains it. The
// constructor calls this before it makes the log and the progress monitor, which are handed
// memOutput, pbSave, lblMessage, lblNotify and lblPercent, so those must already be built.
void TFileSplitForm::BuildControls() {
  BuildTaskFields();
  BuildButtons();
  BuildOutputTabs();
  LayOutControls();
  SetTabOrder();
}

// Each widget is parented to the dialog or one of its pages, so Qt deletes it with the window.
// Each object name repeats its member's name.
void TFileSplitForm::BuildTaskFields() {
  lblSourceFile = new QLabel("&Text File:", this);
  lblSourceFile->setObjectName("lblSourceFile");
  edtToSplitFile = new TFileNameEdit(TFileNameEdit::Kind::kOpenFile, this);
  edtToSplitFile->setObjectName("edtToSplitFile");
  // The filter is a run of description|pattern pairs, all joined by '|'.
  edtToSplitFile->Filter = kSourceFilter;
  edtToSplitFile->SetAccessibleLabel("Text File:");
  // The buddy is the inner line edit, not the composite widget, so Alt+T puts the caret straight
  // into the name.
  lblSourceFile->setBuddy(edtToSplitFile->LineEdit());
  lblFileSize = new QLabel("File Size: ", this);
  lblFileSize->setObjectName("lblFileSize");
  lblFileLines = new QLabel("File Lines: ", this);
  lblFileLines->setObjectName("lblFileLines");
  // RefreshLabels writes a "Cannot open file" message here in place of the size, and that message
  // can be long, so the label wraps.
  lblFileSize->setWordWrap(true);
  // The size, or the error shown in its place, can be selected and copied.
  lblFileSize->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblFileLines->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblOutputFolder = new QLabel("&Output Folder: ", this);
  lblOutputFolder->setObjectName("lblOutputFolder");
  deOutputFolder = new TFileNameEdit(TFileNameEdit::Kind::kFolder, this);
  deOutputFolder->setObjectName("deOutputFolder");
  deOutputFolder->SetAccessibleLabel("Output Folder:");
  lblOutputFolder->setBuddy(deOutputFolder->LineEdit());
  lblMaxLines = new QLabel("&Max Lines per Split File", this);
  lblMaxLines->setObjectName("lblMaxLines");
  seLinesCount = new TLinesSpinBox(this);
  seLinesCount->setObjectName("seLinesCount");
  // The minimum of 1 matches CheckBeforeRun, which refuses 0 lines without a key column.
  // edtSplitByColumnChange lowers the minimum to 0, shown as "no limit", while a column is named.
  seLinesCount->setRange(1, kMaxLines);
  seLinesCount->setValue(10000);
  seLinesCount->setAccelerated(true);
  seLinesCount->setAccessibleName("Max Lines per Split File");
  // The box is wide enough for ten digits, the width of kMaxLines, plus a fixed 48 pixels.
  seLinesCount->setMinimumWidth(seLinesCount->fontMetrics().horizontalAdvance("1000000000") + 48);
  lblMaxLines->setBuddy(seLinesCount);
  // The other number, text and combo boxes take this same width, so their left edges and widths
  // line up in column 1.
  const int number_width = seLinesCount->minimumWidth();
  lblParts = new QLabel("&Equal Parts", this);
  lblParts->setObjectName("lblParts");
  seParts = new TLinesSpinBox(this);
  seParts->setObjectName("seParts");
  // A value of 0 shows as "off". sePartsChange reads 0 as splitting by lines and any value above 0
  // as equal parts, which turns off the size limit.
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
  lblHeaderLines->setObjectName("lblHeaderLines");
  seHeaderLines = new TLinesSpinBox(this);
  seHeaderLines->setObjectName("seHeaderLines");
  // FillControls clamps a saved task's value into the same 0..kMaxHeaderLines range, so a task
  // file holding a larger number cannot set the box past it.
  seHeaderLines->setRange(0, kMaxHeaderLines);
  seHeaderLines->setValue(0);
  seHeaderLines->setAccessibleName("Header Lines");
  seHeaderLines->setToolTip("The first N lines of the text file start every piece; 0 for none.");
  seHeaderLines->setMinimumWidth(number_width);
  lblHeaderLines->setBuddy(seHeaderLines);
  lblMaxBytes = new QLabel("Max &Bytes per Split File", this);
  lblMaxBytes->setObjectName("lblMaxBytes");
  // This is free text, not a spin box, so that suffixes like 10M can be typed. CheckMaxBytes
  // refuses text that ParseSizeText rejects, but only while the box is enabled.
  edtMaxBytes = new QLineEdit(this);
  edtMaxBytes->setObjectName("edtMaxBytes");
  edtMaxBytes->setPlaceholderText("no limit");
  edtMaxBytes->setAccessibleName("Max Bytes per Split File");
  edtMaxBytes->setToolTip(
      "A piece ends before it would grow past this size. Bytes, or a number with K, M or G\n"
      "(1K = 1024 bytes), such as 500K, 10M or 2G; empty for no limit.");
  edtMaxBytes->setMinimumWidth(number_width);
  lblMaxBytes->setBuddy(edtMaxBytes);
  chkCsvRecords = new QCheckBox("CS&V records (quoted line breaks stay in their record)", this);
  chkCsvRecords->setObjectName("chkCsvRecords");
  // The accessible name drops the accelerator marker: "CS&V records ..." is read as "CSV records
  // ...".
  chkCsvRecords->setAccessibleName(chkCsvRecords->text().remove('&'));
  chkCsvRecords->setToolTip(
      "A line break inside a quoted CSV field does not end the record,\n"
      "so no record is cut in two between pieces.");
  chkKeepLineEnds = new QCheckBox("&Keep each line's own line end", this);
  chkKeepLineEnds->setObjectName("chkKeepLineEnds");
  chkKeepLineEnds->setAccessibleName(chkKeepLineEnds->text().remove('&'));
  chkKeepLineEnds->setToolTip(
      "Each line keeps the end it has in the text file (LF, CR LF or CR)\n"
      "instead of ending with CR LF.");
  lblCompress = new QLabel("&Compress pieces:", this);
  lblCompress->setObjectName("lblCompress");
  cmbCompress = new QComboBox(this);
  cmbCompress->setObjectName("cmbCompress");
  // The item data is what CopyToSession stores in the task's Compress field. FillControls finds a
  // saved value by this data, and a value it cannot find falls back to index 0, None.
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
  lblPiecePrefix->setObjectName("lblPiecePrefix");
  edtPiecePrefix = new QLineEdit(this);
  edtPiecePrefix->setObjectName("edtPiecePrefix");
  // The placeholder shows only while the box is empty. An empty prefix names pieces by their
  // number alone.
  edtPiecePrefix->setPlaceholderText("none");
  edtPiecePrefix->setAccessibleName("Piece name prefix:");
  edtPiecePrefix->setToolTip(
      "Text each piece's name starts with: orders_ names them orders_1.txt, orders_2.txt, ...");
  edtPiecePrefix->setMinimumWidth(number_width);
  lblPiecePrefix->setBuddy(edtPiecePrefix);
  lblPieceDigits = new QLabel("Number dig&its:", this);
  lblPieceDigits->setObjectName("lblPieceDigits");
  sePieceDigits = new TLinesSpinBox(this);
  sePieceDigits->setObjectName("sePieceDigits");
  // The special value text shows 0 as "as is". FillControls clamps saved digits into
  // 0..kMaxPieceDigits.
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
  lblSplitByColumn->setObjectName("lblSplitByColumn");
  // Any text that is not blank after trimming switches the window to key mode (ByKeyColumn). The
  // textChanged connection made in the constructor then re-enables the boxes to suit.
  edtSplitByColumn = new QLineEdit(this);
  edtSplitByColumn->setObjectName("edtSplitByColumn");
  edtSplitByColumn->setPlaceholderText("off");
  edtSplitByColumn->setAccessibleName("Split by Column:");
  edtSplitByColumn->setToolTip(
      "A file per value of this column, named after the value (Paris.csv, ...): the column's\n"
      "name in the first header line, or its number from 1. Fields are read as CSV. With\n"
      "Max Lines above 0, a value's lines go on in Paris_2.csv, Paris_3.csv, ...");
  edtSplitByColumn->setMinimumWidth(number_width);
  lblSplitByColumn->setBuddy(edtSplitByColumn);
  lblDelimiter = new QLabel("&Delimiter:", this);
  lblDelimiter->setObjectName("lblDelimiter");
  cmbDelimiter = new QComboBox(this);
  cmbDelimiter->setObjectName("cmbDelimiter");
  // Comma's data is the empty string, the value the task holds when no other delimiter is set.
  // Tab's data is the two characters backslash and t, as the task writes it, not a tab character.
  // FillControls appends an item for any other valid delimiter a task file holds.
  cmbDelimiter->addItem("Comma ( , )", QString());
  cmbDelimiter->addItem("Semicolon ( ; )", QString(";"));
  cmbDelimiter->addItem("Tab", QString("\\t"));
  cmbDelimiter->addItem("Pipe ( | )", QString("|"));
  cmbDelimiter->setAccessibleName("Delimiter:");
  cmbDelimiter->setMinimumWidth(number_width);
  cmbDelimiter->setToolTip("What separates the fields of the key column's lines.");
  lblDelimiter->setBuddy(cmbDelimiter);
}

// Stop starts disabled; SetRunning turns it on only while a run is going.
void TFileSplitForm::BuildButtons() {
  btnSplit = new QPushButton("&Split", this);
  btnSplit->setObjectName("btnSplit");
  btnStop = new QPushButton("Sto&p", this);
  btnStop->setObjectName("btnStop");
  btnSave = new QPushButton("S&ave Task", this);
  btnSave->setObjectName("btnSave");
  btnStop->setEnabled(false);
  // With auto-default off on every button, Enter always means Split (setDefault below), not
  // whichever button last had the focus.
  for (QPushButton* b : {btnSplit, btnStop, btnSave}) b->setAutoDefault(false);
  btnSplit->setDefault(true);
}

// The Progress and Log pages below the buttons.
void TFileSplitForm::BuildOutputTabs() {
  pgcOutput = new QTabWidget(this);
  pgcOutput->setObjectName("pgcOutput");
  // The pages are made without a parent; addTab below gives them the tab widget as parent.
  tsProgress = new QWidget();
  tsProgress->setObjectName("tsProgress");
  tsOutput = new QWidget();
  tsOutput->setObjectName("tsOutput");
  lblNotify = new QLabel(tsProgress);
  lblNotify->setObjectName("lblNotify");
  lblNotify->setWordWrap(true);
  pbSave = new QProgressBar(tsProgress);
  pbSave->setObjectName("pbSave");
  // The bar shows no text of its own: lblPercent, also handed to the progress monitor, carries the
  // percent beside it.
  pbSave->setTextVisible(false);
  pbSave->setAccessibleName("Progress");
  lblPercent = new QLabel(tsProgress);
  lblPercent->setObjectName("lblPercent");
  // The label is sized for its widest text, "100 %", plus 8 pixels, so the message beside it does
  // not shift as the percent grows.
  lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100 %") + 8);
  lblMessage = new QLabel(tsProgress);
  lblMessage->setObjectName("lblMessage");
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
  memOutput->setObjectName("memOutput");
  // The log is written only through the TMemoLog built on this widget. With NoWrap, each log line
  // stays on a single row.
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
  // Column 0 holds labels; columns 1 and 2 hold fields. Both file boxes span the two field
  // columns, and the size and line labels share row 1 beneath the source name.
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
  // Both field columns stretch equally, so the size and line labels get the same width.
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
  // A stretch of 1 sends any extra height to the Progress and Log pages rather than to the fields.
  layout->addWidget(pgcOutput, 1);

  // This is the starting size. The minimum below keeps any later resizing from cutting the
  // controls.
  resize(600, 630);
  // Never smaller than the controls need, so no text is cut off, and with
  // room left for the progress.
  setMinimumSize(layout->minimumSize().expandedTo(QSize(480, 550)));
}

// Top to bottom, each file box before its Browse button, and back round.
void TFileSplitForm::SetTabOrder() {
  // Each composite file box contributes two stops, its line edit and then its Browse button.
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
  // The last link goes from the log back to the source name, so Tab cycles through the whole
  // window.
  setTabOrder(memOutput, edtToSplitFile->LineEdit());
}

}  // namespace lorvant
