/*
 * Builds and runs the error report dialog. ShowExceptionReport captures the window, then Setup
 * fills the dialog with the screenshot, the shortened message and the report's fields before the
 * dialog is shown modally. Send Report and the link both lead to StartSend, which reads the check
 * boxes on the dialog's thread and posts the send to the single worker. The worker queues EndSend
 * back, which clears the busy state and either closes the dialog or, after a cancel, leaves it
 * open. cancel_ is the one value both threads touch, and Report.Reply, read after the dialog
 * closes, decides whether an answer page is shown.
 */
#include "ui/ExceptionReportDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "diagnostics/DebugHelper.h"
#include "diagnostics/PrivateText.h"
#include "log/Log.h"
#include "os/SystemInfo.h"
#include "ui/CaptureScreen.h"
#include "ui/Desktop.h"
#include "ui/LinkButton.h"
#include "ui/QueuedCall.h"
#include "ui/WebBrowserForm.h"

namespace lorvant {
namespace {

// A function-local static, so the last screenshot path lives for the whole run.
std::string& LastScreenshot() {
  static std::string file;
  return file;
}

constexpr int kImageWidth = 370;
constexpr int kImageHeight = 130;
// The message is shown in full in its tooltip and sent in full; the label
// keeps to the dialog's width and a few lines.
constexpr int kMessageWidth = 340;
constexpr int kMaxShownChars = 300;
constexpr int kMaxShownLines = 8;

// text as the label shows it: cut after kMaxShownChars characters or
// kMaxShownLines lines, and each word too wide for a line cut in its
// middle, all with an ellipsis.
QString FittingMessage(const QString& text, const QFontMetrics& metrics) {
  const QChar ellipsis(0x2026);
  // Characters are cut before lines. A 400-character text keeps its first 300 plus an ellipsis,
  // and if that still has 10 lines, only the first 8 stay, with the eighth ending in another
  // ellipsis.
  QString shown = text.size() > kMaxShownChars ? text.left(kMaxShownChars) + ellipsis : text;
  QStringList lines = shown.split('\n');
  if (lines.size() > kMaxShownLines) {
    lines.resize(kMaxShownLines);
    lines.back() += ellipsis;
  }
  for (QString& line : lines) {
    QStringList words = line.split(' ');
    for (QString& word : words) {
      // Words are split on single spaces, so the spacing is kept; a word wider than 340 pixels is
      // elided in its middle to fit that width.
      if (metrics.horizontalAdvance(word) > kMessageWidth) {
        word = metrics.elidedText(word, Qt::ElideMiddle, kMessageWidth);
      }
    }
    line = words.join(' ');
  }
  return lines.join('\n');
}

}  // namespace

std::string ScreenshotFile() { return LastScreenshot(); }

TExceptionReportDlg::TExceptionReportDlg(THttpClient& http, QWidget* parent)
    : QDialog(parent), http_(http) {
  setWindowTitle("Error Message");
  lnSeparator = new QFrame(this);
  lnSeparator->setObjectName("lnSeparator");
  lnSeparator->setFrameShape(QFrame::StyledPanel);
  lblMessage = new QLabel(lnSeparator);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setWordWrap(true);
  lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblMessage->setMaximumWidth(kMessageWidth + 20);
  lblNotify = new TLinkButton("&Report error and search the solution", lnSeparator);
  lblNotify->setObjectName("lblNotify");
  chkScreenshot = new QCheckBox("&Include Screenshot", this);
  chkScreenshot->setObjectName("chkScreenshot");
  chkScreenshot->setChecked(true);
  imgScreenshot = new QPushButton(this);
  imgScreenshot->setObjectName("imgScreenshot");
  imgScreenshot->setFlat(true);
  imgScreenshot->setCursor(Qt::PointingHandCursor);
  imgScreenshot->setAccessibleName("Screenshot");
  imgScreenshot->setToolTip("Open the screenshot");
  imgScreenshot->setFixedSize(kImageWidth, kImageHeight);
  chkLog = new QCheckBox("Include &Log", this);
  chkLog->setObjectName("chkLog");
  chkLog->setChecked(true);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setAccessibleName("Log");
  memLog->setReadOnly(true);
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLog->setMinimumSize(kImageWidth, 120);
  lblUnencrypted = new QLabel("The report would travel unencrypted (" +
                                  QString::fromStdString(VendorEndpoint()) +
                                  " is plain http): anyone on the way could read it.",
                              this);
  lblUnencrypted->setObjectName("lblUnencrypted");
  lblUnencrypted->setWordWrap(true);
  lblUnencrypted->setMaximumWidth(kMessageWidth + 20);
  lblUnencrypted->setVisible(!EndpointIsEncrypted());
  OKBtn = new QPushButton("&Send Report", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("&Close", this);
  CancelBtn->setObjectName("CancelBtn");
  // A part left out keeps its place, so the dialog does not jump in size
  // under the pointer when its boxes are toggled.
  for (QWidget* part : {static_cast<QWidget*>(imgScreenshot), static_cast<QWidget*>(memLog)}) {
    QSizePolicy policy = part->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    part->setSizePolicy(policy);
  }

  auto* bevel = new QVBoxLayout(lnSeparator);
  bevel->addWidget(lblMessage);
  bevel->addWidget(lblNotify, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lnSeparator);
  layout->addWidget(chkScreenshot);
  layout->addWidget(imgScreenshot, 0, Qt::AlignHCenter);
  layout->addWidget(chkLog);
  layout->addWidget(memLog, 1);
  layout->addWidget(lblUnencrypted);
  layout->addLayout(buttons);
  setMinimumSize(394, 433);

  // Shown as it would be sent.
  memLog->setPlainText(
      QString::fromStdString(WithoutAccountDetails(TDebugHelper::GetLog())).replace("\r\n", "\n"));
  // The cursor moves to the end so the newest log lines are in view.
  memLog->moveCursor(QTextCursor::End);

  connect(OKBtn, &QPushButton::clicked, this, &TExceptionReportDlg::OKBtnClick);
  // The link sends the report too; both go through OKBtnClick, so a click during a send is
  // ignored.
  connect(lblNotify, &QPushButton::clicked, this, &TExceptionReportDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TExceptionReportDlg::CancelBtnClick);
  // The state, not the click: keyboard, mouse and assistive technology
  // all change it.
  connect(chkScreenshot, &QCheckBox::toggled, this, &TExceptionReportDlg::chkScreenshotClick);
  connect(chkLog, &QCheckBox::toggled, this, &TExceptionReportDlg::chkLogClick);
  connect(imgScreenshot, &QPushButton::clicked, this, &TExceptionReportDlg::imgScreenshotClick);
}

TExceptionReportDlg::~TExceptionReportDlg() {
  // cancel_ is set before the worker is stopped, so a send still running sees the request to stop.
  cancel_ = true;
  sender_.Stop();
}

void TExceptionReportDlg::Setup(const std::string& message, const std::string& screenshot_file) {
  screenshot_file_ = screenshot_file;
  const QPixmap shot(QString::fromStdString(screenshot_file));
  // An empty name and a file that does not load as a picture both mean no screenshot. The box is
  // unchecked and disabled, and screenshot_file_ is cleared so that neither sending nor clicking
  // the picture uses it.
  if (!screenshot_file.empty() && !shot.isNull()) {
    const QPixmap scaled =
        shot.scaled(kImageWidth, kImageHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgScreenshot->setIcon(scaled);
    imgScreenshot->setIconSize(scaled.size());
    chkScreenshot->setChecked(true);
  } else {
    screenshot_file_.clear();
    chkScreenshot->setChecked(false);
    chkScreenshot->setEnabled(false);
    // Nothing can bring the picture back: its place is not kept.
    QSizePolicy policy = imgScreenshot->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    imgScreenshot->setSizePolicy(policy);
  }
  // setChecked emits toggled only when the state changes, and the box starts checked, so the slot
  // is called directly to match the picture's visibility.
  chkScreenshotClick();
  const QString shown = QString::fromStdString(TExceptionReport::ClassifyMessage(message));
  lblMessage->setText(FittingMessage(shown, lblMessage->fontMetrics()));
  lblMessage->setToolTip(shown);
  lblMessage->setAccessibleName(shown);
  Report.Prepare(message, TDebugHelper::GetLog());
  // Advice, when there is any, replaces the link's default text.
  if (!Report.Advice.empty()) {
    lblNotify->setText(QString::fromStdString(Report.Advice));
    lblNotify->setToolTip(QString::fromStdString(Report.Advice));
  }
  // Focus in the first box, so a stray key neither sends nor closes.
  (chkScreenshot->isEnabled() ? chkScreenshot : chkLog)->setFocus();
  FitToScreen();
}

void TExceptionReportDlg::FitToScreen() {
  // The size is the largest of the two hints and 394 by 433, then cut to the screen's available
  // area; fixing it stops the user from resizing.
  QSize size = sizeHint().expandedTo(minimumSizeHint()).expandedTo(QSize(394, 433));
  if (const QScreen* screen = this->screen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  setFixedSize(size);
}

void TExceptionReportDlg::OKBtnClick() {
  if (!Sending()) StartSend();
}

void TExceptionReportDlg::CancelBtnClick() {
  // During a send, Close only asks the send to stop; the dialog stays open until EndSend.
  if (Sending()) {
    cancel_ = true;
  } else {
    QDialog::reject();
  }
}

void TExceptionReportDlg::reject() {
  // Escape or the window's close button while sending: stop, then close.
  if (Sending()) {
    cancel_ = true;
    // close_after_cancel_ makes EndSend close the dialog once the worker reports the cancel.
    close_after_cancel_ = true;
    return;
  }
  QDialog::reject();
}

void TExceptionReportDlg::chkScreenshotClick() {
  imgScreenshot->setVisible(chkScreenshot->isChecked());
}

void TExceptionReportDlg::chkLogClick() { memLog->setVisible(chkLog->isChecked()); }

void TExceptionReportDlg::imgScreenshotClick() {
  if (!screenshot_file_.empty()) Desktop().Open(screenshot_file_);
}

void TExceptionReportDlg::SetBusy(bool busy) {
  for (QWidget* control : {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(lblNotify),
                           static_cast<QWidget*>(chkLog)}) {
    control->setEnabled(!busy);
  }
  // The screenshot box is enabled again only when there is a screenshot to include.
  chkScreenshot->setEnabled(!busy && !screenshot_file_.empty());
  OKBtn->setText(busy ? "Sending..." : "&Send Report");
  CancelBtn->setText(busy ? "&Cancel" : "&Close");
  if (busy) {
    setCursor(Qt::BusyCursor);
    // Cancel keeps the arrow cursor over the busy dialog and takes the focus, so the keyboard
    // reaches it at once.
    CancelBtn->setCursor(Qt::ArrowCursor);
    CancelBtn->setFocus();
  } else {
    unsetCursor();
  }
}

void TExceptionReportDlg::StartSend() {
  // The check boxes are read here on the dialog's thread and their values copied into the task, so
  // the worker never touches widgets.
  const std::string screenshot = chkScreenshot->isChecked() ? screenshot_file_ : "";
  const bool include_log = chkLog->isChecked();
  // Both flags are reset, so a cancel from an earlier send does not stop this one.
  cancel_ = false;
  close_after_cancel_ = false;
  SetBusy(true);
  sending_ = true;
  sender_.Post([this, screenshot, include_log] {
    std::string error;
    try {
      // Send gets cancel_ by pointer, so a cancel set on the dialog's thread is visible to it
      // while it runs.
      Report.Send(http_, screenshot, include_log, &cancel_);
    } catch (const std::exception& e) {
      error = e.what();
      // An exception with no text still counts as a failure.
      if (error.empty()) error = "The report could not be sent.";
    }
    // A cancel counts only when Send ended in an error; a send that completed anyway is handled as
    // done.
    const bool cancelled = cancel_ && !error.empty();
    // EndSend is queued to the dialog, because sending_ and the widgets belong to the dialog's
    // thread.
    QueueCall(this, [this, cancelled, error] { EndSend(cancelled, error); });
  });
}

void TExceptionReportDlg::EndSend(bool cancelled, const std::string& error) {
  sending_ = false;
  SetBusy(false);
  emit SendFinished();
  // A cancelled send shows no error and leaves the dialog open, unless Escape or the window's
  // close button asked for the cancel.
  if (cancelled) {
    if (close_after_cancel_) QDialog::reject();
    return;
  }
  if (!error.empty()) Desktop().ShowError(this, error);
  // The dialog closes with accept after both success and failure.
  accept();
}

void ShowExceptionReport(const std::string& message, THttpClient& http) {
  QWidget* window = WorkingWindow();
  // Cleared first, so a failed capture leaves no earlier path behind.
  LastScreenshot().clear();
  try {
    LastScreenshot() = CaptureWindow(window, ScreenshotPath());
  } catch (const std::exception& e) {
    // The report still goes out, without its picture: failing here would
    // hide the very error the user is about to see.
    TLog::Global()->Debug(std::string("Screenshot not taken: ") + e.what());
  }
  QThread::msleep(300);
  std::string keyword, reply;
  {
    // The dialog lives only in this block, so it and its worker are gone before the answer page
    // opens; keyword and reply are copied out first.
    TExceptionReportDlg dialog(http, window);
    dialog.Setup(message, LastScreenshot());
    dialog.exec();
    keyword = dialog.Report.Fields.Get("keyword");
    reply = dialog.Report.Reply;
  }
  // The page opens only when the endpoint answered, and whether there is a keyword is passed along
  // as a flag.
  if (!reply.empty()) ShowHtmlPage(window, reply, !keyword.empty());
}

}  // namespace lorvant
