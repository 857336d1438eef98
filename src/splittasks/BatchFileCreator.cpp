/*
 * Fills a new dialog with the task file name and the log and batch file names derived from it,
 * then shows it.
 */
#include "splittasks/BatchFileCreator.h"

#include "fs/FileUtil.h"

namespace lorvant {

void TBatchFileCreator::CreateBatchFile(const std::string& task_file) {
  std::unique_ptr<TBatchFileDialog> dialog = CreateDialog();
  // For example, "jobs/a.sft" gives "jobs/a.log" and "jobs/a.sh".
  dialog->SetNames(task_file, DeriveLogFileName(task_file), DeriveBatchFileName(task_file));
  dialog->ShowModal();
}

std::string DeriveLogFileName(const std::string& task_file) {
  return RemoveFileExt(task_file) + ".log";
}

std::string DeriveBatchFileName(const std::string& task_file) {
  return RemoveFileExt(task_file) + ".sh";
}

}  // namespace lorvant
