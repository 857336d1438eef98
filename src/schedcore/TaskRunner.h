// What the runner executable does when cron, the desktop's autostart or a
// demand start calls it: it checks that a trigger is really due (its own
// day and week intervals, weekdays of the month, boundaries and
// repetition, which cron's fields cannot say), keeps to the task's policy
// for runs that overlap, runs the task's actions and records state, last
// run time and exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schedcore/Arguments.h"
#include "schedcore/SchedulerService.h"

namespace lorvant {

class TaskRunner {
 public:
  explicit TaskRunner(SchedulerService* service) : service_(service) {}
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Runs the task when trigger `index` is due now. An occurrence is due
  // once: when it is at most five minutes old (any age with the task's
  // start-when-available setting) and newer than the task's registration,
  // and when the task's conditions allow (a network, if it asks for one).
  // A trigger left with nothing to fire, or an expired task, makes the
  // schedule be rewritten (which drops the line, or deletes the task).
  // Returns the process exit code: 0 when nothing was due or the task
  // succeeded, else the task's result (1 for a result whose low byte is 0).
  int Fire(const std::string& name, int index);
  // Runs every task (or only task `only`, when given) with an enabled
  // trigger of the event ("boot", "logon", "idle", "connect", "disconnect",
  // "lock", "unlock"; EventOfTrigger) for this user within its boundaries,
  // one after the other; returns 0, or 1 when any failed or the event is
  // unknown.
  int Event(const std::string& kind, const std::string& only = "");
  // The enabled, unexpired tasks that event `kind` fires now for this user
  // (as Event runs them), only task `only` when given; a task that cannot
  // be read is logged, left out and counted in *unreadable (when given).
  // With `remote`, a connect or disconnect trigger that asks for the other
  // kind of session is left out.
  std::vector<StoredTask> TasksFiredBy(const std::string& kind, const std::string& only = "",
                                       int* unreadable = nullptr,
                                       std::optional<bool> remote = std::nullopt);
  // Asks the run of task `name` that process `pid` makes to stop, as a newer
  // run with the stop-existing policy does: its action's process group is
  // ended and the run records itself as stopped. False when that process
  // runs no action of the task now.
  bool StopRun(const std::string& name, int64_t pid);
  // Runs the task now, whatever its schedule and conditions; a disabled
  // task is refused (logged, 1).
  int RunNow(const std::string& name);

 private:
  // Keeps to the task's instance policy, then runs it with its restarts;
  // returns the exit code.
  int Execute(const StoredTask& task);
  // False (logged) when a condition of the task keeps a scheduled start
  // from running now.
  bool ConditionsAllow(const StoredTask& task);
  // Rewrites the store's schedule; a failure is logged.
  void Resync();
  // Takes the task's run lock as its policy says; false when this start
  // does not run (logged). Throws as TryLock when the lock cannot be taken.
  bool TakeInstanceSlot(const StoredTask& task, UniqueFd* run_lock);
  // One attempt: every action, within the time limit; the task's result.
  uint32_t RunActions(const StoredTask& task);
  // One action with time_limit_ms left (0: none); its result. Why it
  // failed is logged ("Task "<name>": <why>").
  uint32_t RunAction(const StoredTask& task, const ActionDef& action, int64_t time_limit_ms);
  void UpdateState(const std::string& name, const std::function<void(RunState*)>& change);
  bool StopRequested(const std::string& name);
  void Log(const std::string& text);

  SchedulerService* service_;
};

// The command line that starts program with arguments: as it is for an
// ELF file or a "#!" script, else "/bin/sh" and the program's path first
// (a script without "#!"). A program that cannot be found or read stays
// as it is, so starting it reports why.
std::vector<std::string> LaunchCommand(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::string& working_folder);

// The exit code the runner ends with for a task result.
int ExitCodeOf(uint32_t result);

}  // namespace lorvant
