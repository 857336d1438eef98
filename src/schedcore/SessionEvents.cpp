/*
 * Names session events for the runner and turns session news into events. Each reported property
 * is compared with the state the tracker remembers, and only a real change makes an event; lock
 * and unlock signals feed the same lock state as the hint.
 */
#include "schedcore/SessionEvents.h"

namespace lorvant {

std::string SessionEventName(SessionEvent event) {
  switch (event) {
    case SessionEvent::kConnect:
      return "connect";
    case SessionEvent::kDisconnect:
      return "disconnect";
    case SessionEvent::kLock:
      return "lock";
    case SessionEvent::kUnlock:
      return "unlock";
    case SessionEvent::kIdle:
      return "idle";
    case SessionEvent::kIdleEnd:
      return "";
  }
  return "";
}

// A property the initial news leaves out takes the state of an active, unlocked, non-idle session
// whose idle start is unknown.
SessionEventTracker::SessionEventTracker(const SessionNews& initial)
    : active_(initial.active.value_or(true)),
      locked_(initial.locked.value_or(false)),
      idle_(initial.idle.value_or(false)),
      idle_since_us_(initial.idle_since_us.value_or(0)) {}

std::vector<SessionEvent> SessionEventTracker::Hear(const SessionNews& news) {
  std::vector<SessionEvent> events;
  // A lock or unlock signal overrides any LockedHint carried in the same news.
  std::optional<bool> locked = news.locked;
  if (news.kind == SessionNews::kLockSignal) locked = true;
  if (news.kind == SessionNews::kUnlockSignal) locked = false;
  if (news.active && *news.active != active_) {
    active_ = *news.active;
    events.push_back(active_ ? SessionEvent::kConnect : SessionEvent::kDisconnect);
  }
  if (locked && *locked != locked_) {
    locked_ = *locked;
    events.push_back(locked_ ? SessionEvent::kLock : SessionEvent::kUnlock);
  }
  // The time may come with the hint or on its own just after it.
  if (news.idle_since_us) idle_since_us_ = *news.idle_since_us;
  if (news.idle && *news.idle != idle_) {
    idle_ = *news.idle;
    events.push_back(idle_ ? SessionEvent::kIdle : SessionEvent::kIdleEnd);
  }
  return events;
}

}  // namespace lorvant
