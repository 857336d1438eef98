// The runner's watcher of one desktop session: it hears the session's
// changes (SessionSource) and starts the tasks they fire, each in a runner
// of its own ("event KIND STORE TASK"), so a task runs by the same path as
// a time trigger's: instance policy, time limit, state, last run and exit
// code. Idle tasks wait their idle time, and runs the idle time started
// are stopped when it ends where the task asks for that.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "schedcore/SchedulerService.h"
#include "schedcore/SessionEvents.h"
#include "schedcore/TaskRunner.h"

namespace lorvant {

class SessionWatcher {
 public:
  // Watches the session `source` follows for the tasks of `service`'s store.
  SessionWatcher(SchedulerService* service, SessionSource* source);
  SessionWatcher(const SessionWatcher&) = delete;
  SessionWatcher& operator=(const SessionWatcher&) = delete;

  // Follows the session until it can no longer be followed or no task of
  // the store waits for its events any more; says in the store's log why it
  // ends. Returns 0, or 1 when the session was lost.
  int Run();

 private:
  // A run the current idle time started.
  struct IdleRun {
    std::string task;
    int64_t pid = 0;
  };

  void Handle(SessionEvent event);
  // Starts a runner for task on event; its pid, 0 when it did not start.
  int64_t Launch(const std::string& event, const std::string& task);
  // Starts the idle tasks whose wait is over; the wall-clock time in
  // microseconds at which the next one will be, or -1 for none.
  int64_t StartDueIdleTasks();
  void EndIdleTime();
  void Log(const std::string& text);

  SchedulerService* service_;
  SessionSource* source_;
  TaskRunner runner_;
  SessionEventTracker tracker_;
  int64_t idle_start_us_ = 0;           // when this idle time began; 0 not idle
  std::set<std::string> idle_started_;  // tasks started in this idle time
  std::vector<IdleRun> idle_runs_;      // their runs to stop at its end
  std::set<std::string> to_restart_;    // runs stopped at the end of the last one
};

// What `lorvant-runner watch STORE` does: follows this process's desktop
// session on the system bus, one watcher per session and store (a second
// finds the first and returns 0). Returns 1 when there is no session to
// follow, saying why in the store's log.
int WatchSession(SchedulerService* service);

// What the autostart entry starts at logon (`lorvant-runner session
// STORE`): the logon tasks in a runner of their own, then the watcher when
// a task waits for the session's events.
int StartSession(SchedulerService* service);

}  // namespace lorvant
