// Records a split task run from the windows among the recent tasks: a copy
// of its task file in the application's data folder, listed newest first.
#pragma once

namespace lorvant {

class TFileSplitSession;

// Writes a copy of session's task file named after the time and adds it,
// with the time and the source's name, to the recent task list.
void RecordRecentTask(TFileSplitSession& session);

}  // namespace lorvant
