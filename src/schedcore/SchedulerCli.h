// Shell commands over the scheduler service, for the runner executable:
// schedule a program at a time, show a task's state and times, remove a
// task with its crontab lines.
#pragma once

#include <string>
#include <vector>

namespace lorvant {

// args[0] is "schedule", "show" or "remove" (see the runner's usage).
// Writes what the user is to see into *out; returns the exit code (0 done,
// 1 failed, 2 bad usage). Throws Exception for a failure of the service.
int RunSchedulerCommand(const std::vector<std::string>& args, std::string* out);

// Removes the crontab lines that call `runner` (Lorvant's blocks that hold
// them), from the crontab of every user that has one when run as root
// without $LORVANT_CRONTAB, else from the current user's. What it removed,
// user by user, goes into *out. Returns 0, or 1 when a crontab could not be
// read or written (the others are done all the same, *out says which).
int RemoveRunnerLines(const std::string& runner, std::string* out);

// The local date-time as "yyyy-mm-dd hh:nn:ss", or "never" for 0.
std::string DisplayDateTime(double value);

}  // namespace lorvant
