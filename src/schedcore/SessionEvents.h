// What a desktop session reports of itself (active, locked, idle) and the
// events its changes make: connect and disconnect, lock and unlock, the
// start and end of idle time. The tracker is a pure function of what was
// heard, so the rules are tested without a bus; SessionSource is the small
// interface a bus client (LogindSession) or a test implements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lorvant {

// One piece of news about the session: a change of some of its properties
// (those not given did not change), or the session manager's request to
// lock or unlock it.
struct SessionNews {
  enum Kind { kProperties, kLockSignal, kUnlockSignal };
  Kind kind = kProperties;
  std::optional<bool> active;            // the session is in the foreground of its seat
  std::optional<bool> locked;            // its screen is locked (LockedHint)
  std::optional<bool> idle;              // IdleHint
  std::optional<int64_t> idle_since_us;  // wall clock, microseconds; 0 unknown
};

enum class SessionEvent { kConnect, kDisconnect, kLock, kUnlock, kIdle, kIdleEnd };

// The runner's name of an event ("connect", ...; "" for the end of idle
// time, which fires nothing itself).
std::string SessionEventName(SessionEvent event);

// Follows the session's state and turns news into events: each change
// makes one event, however many sources report it (a Lock request and the
// LockedHint that follows are one lock).
class SessionEventTracker {
 public:
  // `initial` holds every property; a watcher that starts in a locked or
  // idle session fires nothing for that, but the idle time already under
  // way counts (idle_since).
  explicit SessionEventTracker(const SessionNews& initial);

  // The events this news makes, in the order of the properties above.
  std::vector<SessionEvent> Hear(const SessionNews& news);

  bool active() const { return active_; }
  bool locked() const { return locked_; }
  bool idle() const { return idle_; }
  // When the current idle time began (wall clock, microseconds); 0 unknown.
  int64_t idle_since_us() const { return idle_since_us_; }

 private:
  bool active_ = true;
  bool locked_ = false;
  bool idle_ = false;
  int64_t idle_since_us_ = 0;
};

// A followed session, as the watcher sees it.
class SessionSource {
 public:
  virtual ~SessionSource() = default;
  // The session's properties now (every field given).
  virtual SessionNews Current() = 0;
  // Waits up to timeout_ms (negative: without limit) for news and appends
  // what came, in order, to *news; returns also when the time ran out.
  // Throws ESchedulerError ("The session cannot be followed: <why>.") when
  // the session can no longer be followed (the bus went away, the session
  // ended).
  virtual void Wait(int64_t timeout_ms, std::vector<SessionNews>* news) = 0;
  // Whether the session is a remote one (logind's Remote): connect and
  // disconnect tasks may ask for one kind only.
  virtual bool Remote() { return false; }
};

}  // namespace lorvant
