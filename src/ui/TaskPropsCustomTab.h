// The Custom tab of a task's properties: the task's comment and, for the
// first generation, the binary data its work item carries, as text.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace lorvant {

class TTaskItem;

class TCustomTab : public QWidget {
  Q_OBJECT

 public:
  // item (not owned) is the activated task the tab shows.
  TCustomTab(TTaskItem* item, bool first_generation, QWidget* parent = nullptr);

  // Fills the fields from the task.
  void Load();
  // Writes them into the task; empty binary data leaves the task's as it is.
  void Save();

 private:
  // The widgets, named by what they hold (their object names too).
  QPlainTextEdit* memComments;
  QPlainTextEdit* memBinaryData;  // first generation only

  TTaskItem* item_;  // not owned
  bool first_generation_;
};

}  // namespace lorvant
