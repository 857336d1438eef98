/*
 * Runs the split task file named by task=: it checks that the file exists and is a session file,
 * builds the session and its executor through the factory, and runs them. A console outputer on
 * standard error reports only failures, with no progress line, and logs to LogFileName.
 * ExecuteSession turns the run's outcome into the exit code; the "split" command uses it too.
 */
#include "app/FileSplitCmdLineProcessor.h"

#include <cstdio>

#include "app/ConsoleProgressOutputer.h"
#include "base/Exception.h"
#include "engine/Outputer.h"
#include "engine/SessionExecutor.h"
#include "engine/SessionObjectFactory.h"
#include "fs/FileUtil.h"
#include "splittasks/TaskSession.h"

namespace lorvant {

// Exit code 1 when Execute returns false or throws an Exception (whose message is logged), 2 when
// it succeeds but some records failed, and 0 otherwise.
int ExecuteSession(TSessionExecutor& executor, TTaskSession& session, TOutputer& outputer,
                   TLogger& logger) {
  executor.SetSession(&session);
  executor.SetOutputer(&outputer);
  try {
    if (!executor.Execute()) return 1;
    return executor.FailedRecords() > 0 ? 2 : 0;
  } catch (const Exception& e) {
    logger.Error("Exception on Execute Task.");
    logger.Error(e.Message());
    return 1;
  }
}

bool TFileSplitCmdLineProcessor::ProcessParams() {
  TaskFileName = ParamValue("task");
  // Without task=, nothing runs and ExitCode keeps its value; true is returned either way.
  if (!TaskFileName.empty()) RunTask();
  return true;
}

void TFileSplitCmdLineProcessor::RunTask() {
  if (!FileExists(TaskFileName)) {
    Logger->Error("task file: " + TaskFileName + " not exists.");
    ExitCode = 1;
    return;
  }
  Logger->Info(TaskFileName);
  if (!Factory->IsSessionFile(TaskFileName)) {
    Logger->Error("invalid task file.");
    ExitCode = 1;
    return;
  }
  std::unique_ptr<TTaskSession> session = Factory->CreateSession(TaskFileName);
  // The log outputer of the run, which also says on standard error why
  // the run or a line failed (and nothing when all is well).
  TConsoleProgressOutputer outputer(stderr, false, TConsoleProgressOutputer::Shown::kFailures);
  outputer.SetLogFileName(LogFileName);
  std::unique_ptr<TSessionExecutor> executor = Factory->CreateExecutor(TaskFileName);
  Logger->Info(session->GetDescription());
  ExitCode = ExecuteSession(*executor, *session, outputer, *Logger);
}

}  // namespace lorvant
