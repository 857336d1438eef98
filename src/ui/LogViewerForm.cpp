/*
 * A dialog holding one unwrapped monospace text box; SetText replaces the box's whole content and
 * leaves the cursor at its end.
 */
#include "ui/LogViewerForm.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lorvant {

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Log");
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setAccessibleName("Log");
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLog->setFont(QFont("Monospace"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(memLog);
  resize(720, 440);
  memLog->setFocus();
}

void TLogViewerForm::SetText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // CR LF pairs become single line breaks.
  shown.replace("\r\n", "\n");
  memLog->setPlainText(shown);
  // The cursor is put at the end, so the newest log lines are in view when the dialog opens.
  memLog->moveCursor(QTextCursor::End);
}

}  // namespace lorvant
