/*
 * Saves the session under a new timestamped name in the application data folder, logs its text,
 * then adds an entry for that copy to the recent task list.
 */
#include "engine/RecentTask.h"

#include "fs/AppFolders.h"
#include "fs/FileUtil.h"
#include "log/Log.h"
#include "os/TimeUtil.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/TaskDesc.h"
#include "splittasks/TaskMRUList.h"
#include "textio/CharsetUtil.h"

namespace lorvant {

void RecordRecentTask(TFileSplitSession& session) {
  TTaskMRUList recent(RecentTaskListFile());
  DateTime now = LocalNow();
  std::string copy_name =
      GetAppDataFolder("Lorvant") + FileTimestamp(now) + "." + session.DefaultExt;
  // The copy must be written before it is read back into the debug log.
  session.WriteToFile(copy_name);
  TLog::Global()->Debug("Session Desc: " + session.GetDisplayName());
  TLog::Global()->Debug(ReadTextFile(copy_name));
  TTaskDesc desc;
  desc.Time = DisplayTimestamp(now);
  desc.TaskFile = copy_name;
  desc.SourceName = ExtractFileName(session.SourceFile);
  recent.Add(desc);
}

}  // namespace lorvant
