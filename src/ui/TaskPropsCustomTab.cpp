/*
 * Builds the Custom tab as two stacked text fields that share the height. Load and Save move the
 * task's comment between the tab and the task, and move the binary data only for the first
 * generation.
 */
#include "ui/TaskPropsCustomTab.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <string>

#include "taskscheduler/TaskItem.h"
#include "ui/TaskWindowsUtil.h"

namespace lorvant {

TCustomTab::TCustomTab(TTaskItem* item, bool first_generation, QWidget* parent)
    : QWidget(parent), item_(item), first_generation_(first_generation) {
  memComments = new QPlainTextEdit(this);
  memComments->setObjectName("memComments");
  memComments->setTabChangesFocus(true);
  memBinaryData = new QPlainTextEdit(this);
  memBinaryData->setObjectName("memBinaryData");
  memBinaryData->setTabChangesFocus(true);
  auto* binary_label = BuddyLabel("&Binary Data:", memBinaryData, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuddyLabel("&Comments:", memComments, this));
  layout->addWidget(memComments, 1);
  layout->addWidget(binary_label);
  layout->addWidget(memBinaryData, 1);
  // Both fields are built for every task, but the binary one and its label are shown only for the
  // first generation, as Load and Save skip it otherwise.
  binary_label->setVisible(first_generation_);
  memBinaryData->setVisible(first_generation_);
}

void TCustomTab::Load() {
  memComments->setPlainText(QString::fromStdString(item_->GetComment()));
  if (!first_generation_) return;
  std::string data;
  item_->GetBinaryData(&data);
  memBinaryData->setPlainText(QString::fromStdString(data));
}

void TCustomTab::Save() {
  item_->SetComment(memComments->toPlainText().toStdString());
  if (!first_generation_) return;
  const std::string data = memBinaryData->toPlainText().toStdString();
  // An empty field writes nothing, so clearing the text never erases the task's binary data.
  if (!data.empty()) item_->SetBinaryData(data);
}

}  // namespace lorvant
