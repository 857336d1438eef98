// When a service trigger fires: the next occurrence of each calendar kind
// (once, daily, weekly, monthly by date and by weekday) with its repetition
// and its begin and end boundaries, in local wall-clock time across month
// ends, leap days and daylight-saving changes. The runner and NextRunTime
// both ask here, so what is shown is what runs.
#pragma once

#include <cstdint>
#include <string>

#include "schedcore/TaskModel.h"

namespace lorvant {

// True for the kinds this unit computes times for (time, daily, weekly,
// monthly, monthly by weekday).
bool IsCalendarTrigger(int type);
// True for the service trigger types that fire on this machine: the
// calendar kinds and boot through cron, logon through the desktop's
// autostart, and idle and session-state changes through the session
// watcher where logind reports them (SchedSystem::SessionEventsAvailable).
// Event and registration triggers have no source here, so a task with one
// would silently never run.
bool TriggerTypeFires(int type);
// As TriggerTypeFires, for one trigger: a session-state trigger fires only
// for the changes the watcher hears (connect, disconnect, lock, unlock).
bool TriggerFires(const TriggerDef& trigger);

// The name of the event that fires trigger: "boot", "logon", "idle",
// "connect", "disconnect", "lock" or "unlock"; "" for a calendar kind or a
// trigger no event fires.
std::string EventOfTrigger(const TriggerDef& trigger);
// True for the events the session watcher hears (idle and the session's
// state changes).
bool IsSessionEvent(const std::string& event);

// The first occurrence of trigger strictly after `after` (seconds since the
// epoch), or 0 when it has none: not a calendar kind, disabled, without a
// start boundary, or past its end boundary. A repetition runs from each
// start for its duration (an empty duration: until the trigger's next
// start) every interval.
int64_t NextOccurrence(const TriggerDef& trigger, int64_t after);

// The latest occurrence in (after, until], or 0 when there is none.
int64_t LatestOccurrence(const TriggerDef& trigger, int64_t after, int64_t until);

// The task's next run after now over all its enabled calendar triggers; 0
// when the task is disabled or none will fire again.
int64_t NextRunOf(const TaskDefinitionData& definition, int64_t now);

}  // namespace lorvant
