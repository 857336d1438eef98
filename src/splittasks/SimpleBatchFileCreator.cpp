/*
 * Makes batch-file dialogs from the supplied factory and sets their label and keyword from
 * OptionName.
 */
#include "splittasks/SimpleBatchFileCreator.h"

#include "base/Exception.h"
#include "base/TextUtil.h"

namespace lorvant {
namespace {

bool IsTask(const std::string& name) { return SameTextIgnoreCase(name, "task"); }

}  // namespace

std::unique_ptr<TBatchFileDialog> TSimpleBatchFileCreator::CreateDialog() {
  std::unique_ptr<TBatchFileDialog> dialog = factory_ ? factory_() : nullptr;
  if (!dialog) throw Exception("No batch file dialog available");
  bool task = IsTask(OptionName);
  dialog->SetTaskFileLabel(task ? "Task File" : "Session File");
  // Only "task" or "session" reaches the dialog's options, whatever text OptionName holds.
  dialog->Options().OptionName = task ? "task" : "session";
  return dialog;
}

}  // namespace lorvant
