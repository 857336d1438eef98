/*
 * Runs the save dialog for one task. Afterwards, when a file exists under the task's name and a
 * batch file was asked for, it passes that name to the batch-file creator.
 */
#include "splittasks/SessionSaver.h"

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "fs/FileUtil.h"
#include "splittasks/BatchFileCreator.h"
#include "splittasks/TaskSession.h"

namespace lorvant {

void TSessionSaver::Execute() {
  std::unique_ptr<TSessionSaveDialog> dialog = factory_ ? factory_() : nullptr;
  if (!dialog) throw Exception("No save dialog available");
  dialog->SetFileName(Session->FileName);
  dialog->SetFilter(Session->FileFilter);
  dialog->SetDefaultExt(Session->DefaultExt);
  dialog->SetDescription("Save Session (" + ReplaceAll(Session->GetDisplayName(), "\r\n", "  ") +
                         ")");
  if (dialog->Execute()) Session->SaveToFile(dialog->FileName());
  // This is read even after a cancel; SaveSession acts on it only when a file exists.
  MakeBatchFile = dialog->MakeBatch();
}

bool TSessionManager::SaveSession(TTaskSession* session) {
  bool make_batch;
  {
    TSessionSaver saver(session, factory_);
    saver.Execute();
    make_batch = saver.MakeBatchFile;
  }
  // The file's existence is checked, not the dialog's result, so a cancelled dialog still counts
  // for a task saved earlier.
  const bool result = !session->FileName.empty() && FileExists(session->FileName);
  if (result && make_batch && BatchFileCreator != nullptr) {
    BatchFileCreator->CreateBatchFile(session->FileName);
  }
  return result;
}

}  // namespace lorvant
