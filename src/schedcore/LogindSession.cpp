/*
 * Follows one logind session over the system bus with sd-bus. Open finds the session's object
 * path, then subscribes to its PropertiesChanged, Lock and Unlock signals and to SessionRemoved
 * and NameOwnerChanged before reading anything. After that it records logind's unique owner name,
 * the session's Id and its Remote flag. The signal handlers run inside sd_bus_process during Wait
 * and accept only broadcasts from the recorded owner; they queue SessionNews in heard_ or set
 * lost_. Wait hands the queued news to its caller, or throws once lost_ is set or the bus fails,
 * while Current reads the four properties directly.
 */
#include "schedcore/LogindSession.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/Exception.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedulerErrors.h"

namespace lorvant {
namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr char kDBus[] = "org.freedesktop.DBus";
constexpr char kDBusPath[] = "/org/freedesktop/DBus";

// An sd-bus error, freed at the end of its scope.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  // The error's own text, else the errno text of r.
  std::string Text(int r) const {
    // The error's message comes first, then its name. Otherwise r is a negative errno as sd-bus
    // returns, so -r gives the system's text.
    if (error_.message != nullptr) return error_.message;
    if (error_.name != nullptr) return error_.name;
    return SystemErrorText(-r);
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// A message reference, dropped at the end of its scope.
class Message {
 public:
  Message() = default;
  ~Message() { sd_bus_message_unref(m_); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  // Gives sd-bus the address to fill with a reply; the reference taken is dropped when the Message
  // leaves scope.
  sd_bus_message** out() { return &m_; }
  sd_bus_message* get() const { return m_; }

 private:
  sd_bus_message* m_ = nullptr;
};

// Microseconds on the monotonic clock, which wall-clock changes do not move. For example, 2 s and
// 500000000 ns gives 2500000.
int64_t MonotonicUs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

[[noreturn]] void CannotFollow(const std::string& why) {
  // Every failure while following the session carries this prefix.
  throw ESchedulerError("The session cannot be followed: " + why + ".");
}

// The system bus; throws ESchedulerError when it cannot be reached.
sd_bus* OpenSystemBus() {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) CannotFollow("the system bus cannot be reached (" + SystemErrorText(-r) + ")");
  return bus;
}

// The field of news that the boolean property `name` fills; nullptr for
// another property.
std::optional<bool>* BoolField(SessionNews* news, const char* name) {
  // The three boolean properties watched; IdleSinceHint is handled separately because it is an
  // unsigned 64-bit value.
  if (!std::strcmp(name, "Active")) return &news->active;
  if (!std::strcmp(name, "LockedHint")) return &news->locked;
  if (!std::strcmp(name, "IdleHint")) return &news->idle;
  return nullptr;
}

// Reads one property from a PropertiesChanged dictionary entry's variant.
bool ReadVariant(sd_bus_message* m, const char* name, SessionNews* news) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) < 0 || contents == nullptr) return false;
  std::optional<bool>* field = BoolField(news, name);
  if (field != nullptr && std::strcmp(contents, "b") == 0) {
    int value = 0;
    if (sd_bus_message_read(m, "v", "b", &value) < 0) return false;
    *field = value != 0;
    return true;
  }
  if (!std::strcmp(name, "IdleSinceHint") && std::strcmp(contents, "t") == 0) {
    uint64_t value = 0;
    if (sd_bus_message_read(m, "v", "t", &value) < 0) return false;
    news->idle_since_us = static_cast<int64_t>(value);
    return true;
  }
  return sd_bus_message_skip(m, "v") >= 0;
}

bool IsWatched(const char* name) {
  SessionNews ignored;
  // A throwaway news object lets BoolField's list of names decide what is watched.
  return BoolField(&ignored, name) != nullptr || !std::strcmp(name, "IdleSinceHint");
}

}  // namespace

struct LogindSession::Bus {
  // Queued outgoing messages are flushed before the connection is closed and dropped.
  ~Bus() { sd_bus_flush_close_unref(bus); }
  sd_bus* bus = nullptr;
};

struct LogindSession::Callbacks {
  // Whether m was broadcast by `sender`: a signal sent to one connection
  // alone, or by any other connection, is no one's word but its sender's.
  static bool BroadcastBy(sd_bus_message* m, const std::string& sender) {
    // Accepted only when the message has no destination (a broadcast), has a sender, and the
    // expected sender is non-empty and equal to it. While owner_ is empty, after logind has left
    // the bus, no logind signal is accepted.
    const char* from = sd_bus_message_get_sender(m);
    return sd_bus_message_get_destination(m) == nullptr && from != nullptr && !sender.empty() &&
           sender == from;
  }
  static bool FromLogind(sd_bus_message* m, void* data) {
    return BroadcastBy(m, static_cast<LogindSession*>(data)->owner_);
  }

  // The first argument names the interface whose properties changed; only the Session interface
  // counts. Any read failure ends the handler with nothing recorded.
  static int OnProperties(sd_bus_message* m, void* data, sd_bus_error*) {
    if (!FromLogind(m, data)) return 0;
    auto* self = static_cast<LogindSession*>(data);
    const char* interface = nullptr;
    if (sd_bus_message_read(m, "s", &interface) < 0 || std::strcmp(interface, kSession) != 0) {
      return 0;
    }
    SessionNews news;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* name = nullptr;
      // One bad entry drops the whole signal, including entries already read.
      if (sd_bus_message_read(m, "s", &name) < 0 || !ReadVariant(m, name, &news)) return 0;
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    // Properties announced as changed without their value are read anew.
    if (sd_bus_message_enter_container(m, 'a', "s") >= 0) {
      const char* name = nullptr;
      while (sd_bus_message_read(m, "s", &name) > 0) {
        // A watched property that cannot be read again stays unset in news.
        if (IsWatched(name)) self->ReadProperty(name, &news);
      }
    }
    // News is queued only when some watched field was set, so changes to other properties add
    // nothing.
    if (news.active || news.locked || news.idle || news.idle_since_us) {
      self->heard_.push_back(news);
    }
    return 0;
  }
  static int OnLock(sd_bus_message* m, void* data, sd_bus_error*) {
    if (!FromLogind(m, data)) return 0;
    SessionNews news;
    // Lock and Unlock carry no arguments; the kind alone records them.
    news.kind = SessionNews::kLockSignal;
    static_cast<LogindSession*>(data)->heard_.push_back(news);
    return 0;
  }
  static int OnUnlock(sd_bus_message* m, void* data, sd_bus_error*) {
    if (!FromLogind(m, data)) return 0;
    SessionNews news;
    news.kind = SessionNews::kUnlockSignal;
    static_cast<LogindSession*>(data)->heard_.push_back(news);
    return 0;
  }
  static int OnSessionRemoved(sd_bus_message* m, void* data, sd_bus_error*) {
    if (!FromLogind(m, data)) return 0;
    auto* self = static_cast<LogindSession*>(data);
    const char* id = nullptr;
    const char* path = nullptr;
    // Only the removal of this session's own path counts; lost_ makes the next Wait throw.
    if (sd_bus_message_read(m, "so", &id, &path) >= 0 && self->path_ == path) {
      self->lost_ = "session " + self->id_ + " has ended";
    }
    return 0;
  }
  static int OnOwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    // Only the bus itself tells who owns a name.
    if (!BroadcastBy(m, kDBus)) return 0;
    auto* self = static_cast<LogindSession*>(data);
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0 ||
        std::strcmp(name, kService) != 0) {
      return 0;
    }
    // An empty new owner means logind released its name: owner_ is cleared so no signal is
    // accepted as logind's, and the session is marked lost.
    if (new_owner == nullptr || *new_owner == '\0') {
      self->owner_.clear();
      self->lost_ = "logind has left the system bus";
    } else {
      self->owner_ = new_owner;  // logind started again
    }
    return 0;
  }
};

LogindSession::LogindSession() : bus_(std::make_unique<Bus>()) {}
LogindSession::~LogindSession() = default;

// An empty id asks for the session of this process's pid; any other id is looked up by name.
std::unique_ptr<LogindSession> LogindSession::Open(const std::string& id) {
  std::unique_ptr<LogindSession> session(new LogindSession());
  session->bus_->bus = OpenSystemBus();
  sd_bus* bus = session->bus_->bus;

  BusError error;
  Message reply;
  int r = id.empty()
              ? sd_bus_call_method(bus, kService, kManagerPath, kManager, "GetSessionByPID",
                                   error.get(), reply.out(), "u",
                                   static_cast<uint32_t>(SchedSystem::Default()->CurrentPid()))
              : sd_bus_call_method(bus, kService, kManagerPath, kManager, "GetSession", error.get(),
                                   reply.out(), "s", id.c_str());
  const char* path = nullptr;
  // The reply is read only when the call succeeded, so r holds the first failure of the two.
  if (r >= 0) r = sd_bus_message_read(reply.get(), "o", &path);
  if (r < 0) {
    throw ESchedulerError("The session cannot be followed: logind does not answer for " +
                          (id.empty() ? std::string("this process's session") : "session " + id) +
                          " (" + error.Text(r) + ").");
  }
  // path points into reply, which lives until Open returns; path_ keeps a copy.
  session->path_ = path;

  // Subscribed before the first read, so no change falls between the two.
  const char* rules_failed = nullptr;
  // With no slot, each match lasts as long as the bus, which the session owns, so the session
  // pointer given as data stays valid for the handlers.
  if (sd_bus_match_signal(bus, nullptr, kService, path, "org.freedesktop.DBus.Properties",
                          "PropertiesChanged", &Callbacks::OnProperties, session.get()) < 0) {
    rules_failed = "PropertiesChanged";
  } else if (sd_bus_match_signal(bus, nullptr, kService, path, kSession, "Lock", &Callbacks::OnLock,
                                 session.get()) < 0 ||
             sd_bus_match_signal(bus, nullptr, kService, path, kSession, "Unlock",
                                 &Callbacks::OnUnlock, session.get()) < 0) {
    rules_failed = "Lock";
  } else if (sd_bus_match_signal(bus, nullptr, kService, kManagerPath, kManager, "SessionRemoved",
                                 &Callbacks::OnSessionRemoved, session.get()) < 0 ||
             sd_bus_add_match(bus, nullptr,
                              "type='signal',sender='org.freedesktop.DBus',"
                              "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                              "arg0='org.freedesktop.login1'",
                              &Callbacks::OnOwnerChanged, session.get()) < 0) {
    rules_failed = "SessionRemoved";
  }
  // The message names the group of rules that failed; "Lock" stands for Lock and Unlock together.
  if (rules_failed != nullptr) {
    throw ESchedulerError(std::string("The session cannot be followed: the bus refused to pass on "
                                      "logind's ") +
                          rules_failed + " signals.");
  }
  // Who speaks for logind: asked of the bus, followed through its
  // NameOwnerChanged, already subscribed to.
  BusError owner_error;
  Message owner_reply;
  const char* owner = nullptr;
  r = sd_bus_call_method(bus, kDBus, kDBusPath, kDBus, "GetNameOwner", owner_error.get(),
                         owner_reply.out(), "s", kService);
  if (r >= 0) r = sd_bus_message_read(owner_reply.get(), "s", &owner);
  if (r < 0 || owner == nullptr) {
    throw ESchedulerError(
        "The session cannot be followed: the bus does not tell who owns "
        "logind's name (" +
        owner_error.Text(r) + ").");
  }
  session->owner_ = owner;
  char* session_id = nullptr;
  BusError id_error;
  // sd-bus allocates session_id; it is copied into id_ and then released with free.
  r = sd_bus_get_property_string(bus, kService, path, kSession, "Id", id_error.get(), &session_id);
  if (r < 0) {
    throw ESchedulerError("The session cannot be followed: its name cannot be read (" +
                          id_error.Text(r) + ").");
  }
  session->id_ = session_id;
  ::free(session_id);
  int remote = 0;
  BusError remote_error;
  // When Remote cannot be read, remote_ stays false and Open still succeeds.
  if (sd_bus_get_property_trivial(bus, kService, path, kSession, "Remote", remote_error.get(), 'b',
                                  &remote) >= 0) {
    session->remote_ = remote != 0;
  }
  return session;
}

// IdleSinceHint is read as an unsigned 64-bit value, and only BoolField's names as booleans. On
// any failure news is left untouched.
bool LogindSession::ReadProperty(const char* name, SessionNews* news) {
  BusError error;
  if (!std::strcmp(name, "IdleSinceHint")) {
    uint64_t value = 0;
    if (sd_bus_get_property_trivial(bus_->bus, kService, path_.c_str(), kSession, name, error.get(),
                                    't', &value) < 0) {
      return false;
    }
    news->idle_since_us = static_cast<int64_t>(value);
    return true;
  }
  std::optional<bool>* field = BoolField(news, name);
  int value = 0;
  if (field == nullptr || sd_bus_get_property_trivial(bus_->bus, kService, path_.c_str(), kSession,
                                                      name, error.get(), 'b', &value) < 0) {
    return false;
  }
  *field = value != 0;
  return true;
}

// A property that cannot be read stays unset in the result; no error is raised.
SessionNews LogindSession::Current() {
  SessionNews news;
  for (const char* name : {"Active", "LockedHint", "IdleHint", "IdleSinceHint"}) {
    ReadProperty(name, &news);
  }
  return news;
}

// A negative timeout waits with no deadline. A timeout of 0 processes what is pending and returns.
// For example, 1500 gives a deadline of now plus 1500000 us. The method returns with *news
// unchanged when the deadline passes with nothing heard.
void LogindSession::Wait(int64_t timeout_ms, std::vector<SessionNews>* news) {
  sd_bus* bus = bus_->bus;
  const int64_t deadline = timeout_ms < 0 ? -1 : MonotonicUs() + timeout_ms * 1000;
  for (;;) {
    int r;
    // sd_bus_process returns a positive value while it handled something, which runs the
    // callbacks, and 0 once the queue is empty.
    while ((r = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (r < 0 || sd_bus_is_open(bus) <= 0) {
      // A bus that closed without an error from processing is reported with ECONNRESET's text.
      CannotFollow("the system bus went away (" + SystemErrorText(r < 0 ? -r : ECONNRESET) + ")");
    }
    // lost_ is checked before heard_, so news heard in the same batch as a loss is not delivered.
    if (!lost_.empty()) CannotFollow(lost_);
    if (!heard_.empty()) {
      news->insert(news->end(), heard_.begin(), heard_.end());
      heard_.clear();
      return;
    }
    // UINT64_MAX makes sd_bus_wait block until something arrives.
    uint64_t wait_us = UINT64_MAX;
    if (deadline >= 0) {
      const int64_t left = deadline - MonotonicUs();
      // The deadline is checked only when nothing was heard, so news already queued is always
      // delivered first.
      if (left <= 0) return;
      wait_us = static_cast<uint64_t>(left);
    }
    r = sd_bus_wait(bus, wait_us);
    if (r < 0) CannotFollow("the system bus went away (" + SystemErrorText(-r) + ")");
  }
}

// Opens its own bus connection, closed when the function returns. It answers true when logind's
// name has an owner, else when the name is among the bus's activatable names, and false on any
// failure.
bool LogindAnswers() {
  sd_bus* raw = nullptr;
  try {
    raw = OpenSystemBus();
  } catch (const ESchedulerError&) {
    return false;  // no bus, so no logind to answer
  }
  std::unique_ptr<sd_bus, sd_bus* (*)(sd_bus*)> bus(raw, &sd_bus_flush_close_unref);
  BusError error;
  Message reply;
  int owned = 0;
  if (sd_bus_call_method(raw, kDBus, kDBusPath, kDBus, "NameHasOwner", error.get(), reply.out(),
                         "s", kService) >= 0 &&
      sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned) {
    return true;
  }
  // A logind the bus starts on the first call counts as there.
  BusError list_error;
  Message names;
  if (sd_bus_call_method(raw, kDBus, kDBusPath, kDBus, "ListActivatableNames", list_error.get(),
                         names.out(), "") < 0) {
    return false;
  }
  char** list = nullptr;
  if (sd_bus_message_read_strv(names.get(), &list) < 0) return false;
  bool found = false;
  // The caller owns the list from sd_bus_message_read_strv, so each string and then the array are
  // freed.
  for (char** p = list; p != nullptr && *p != nullptr; ++p) {
    found = found || std::strcmp(*p, kService) == 0;
    ::free(*p);
  }
  ::free(list);
  return found;
}

}  // namespace lorvant
