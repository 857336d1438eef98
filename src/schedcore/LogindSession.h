// One desktop session as logind reports it on the system bus: its Active,
// LockedHint, IdleHint and IdleSinceHint properties and its Lock and
// Unlock signals, through sd-bus. The system bus is the one
// $DBUS_SYSTEM_BUS_ADDRESS names, else the system's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "schedcore/SessionEvents.h"

struct sd_bus;

namespace lorvant {

class LogindSession : public SessionSource {
 public:
  // Follows session `id`, or this process's session when id is "". Throws
  // ESchedulerError saying why when there is no bus, no logind or no such
  // session.
  static std::unique_ptr<LogindSession> Open(const std::string& id);
  ~LogindSession() override;
  LogindSession(const LogindSession&) = delete;
  LogindSession& operator=(const LogindSession&) = delete;

  // logind's name for the session.
  const std::string& id() const { return id_; }

  SessionNews Current() override;
  void Wait(int64_t timeout_ms, std::vector<SessionNews>* news) override;
  bool Remote() override { return remote_; }

 private:
  struct Bus;
  struct Callbacks;  // sd-bus's handlers of the session's signals
  LogindSession();
  // Reads property `name` of the session into news; false when it cannot.
  bool ReadProperty(const char* name, SessionNews* news);

  std::unique_ptr<Bus> bus_;
  std::string id_;
  std::string path_;
  // The unique bus name that owns logind's name: only its broadcast
  // signals are logind's; anyone may send a signal to the watcher alone.
  std::string owner_;
  bool remote_ = false;  // read once: a session does not change its kind
  std::vector<SessionNews> heard_;
  std::string lost_;  // why the session can no longer be followed
};

// True when logind owns its name on the system bus (or the bus can start
// it).
bool LogindAnswers();

}  // namespace lorvant
