// A stand-in for logind on a test's private system bus: one session, "7",
// of the user running it, whose properties and signals the test drives
// through standard input, one command a line:
//   lock | unlock               the session's Lock or Unlock signal
//   active|locked|idle 0|1      a property changes and is announced
//   idle 1 SINCE_US             the same, with IdleSinceHint
// It says "ready" on standard output once it owns logind's name, and "ok"
// after each command has gone out on the bus. It ends with its input.
#include <pwd.h>
#include <sys/epoll.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// main puts both objects on the system bus and takes the service name before it hands control to
// the sd-event loop. From then on, callbacks on that one loop do the work: sd-bus's own dispatch
// of GetSession and GetSessionByPID, and OnInput for each chunk of standard input. Property reads
// are answered by sd-bus straight from g_session, the userdata of the session object, through the
// offsets in kSessionTable. Command therefore only changes a field of g_session and names the
// property in a change signal. g_bus, g_session and g_input are shared by these callbacks, which
// run one after another.
constexpr char kService[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kSessionPath[] = "/org/freedesktop/login1/session/_37";
constexpr char kSession[] = "org.freedesktop.login1.Session";

// sd-bus reads these fields through the offsets in kSessionTable, so each type must match its
// D-Bus signature: const char* for "s", int for "b" and uint64_t for "t".
struct Session {
  const char* id = "7";
  const char* name = "";
  // The session starts active, unlocked and not idle until a command changes it.
  int active = 1;
  int locked_hint = 0;
  int idle_hint = 0;
  uint64_t idle_since_hint = 0;
};

Session g_session;
sd_bus* g_bus = nullptr;
// Holds bytes read from standard input that do not yet end in a newline; OnInput keeps them here
// for the next read.
std::string g_input;

// Only the id "7" is known; any other id gets logind's NoSuchSession error with the id in its
// text.
int GetSession(sd_bus_message* m, void*, sd_bus_error* error) {
  const char* id = nullptr;
  int r = sd_bus_message_read(m, "s", &id);
  if (r < 0) return r;
  if (std::strcmp(id, g_session.id) != 0) {
    return sd_bus_error_setf(error, "org.freedesktop.login1.NoSuchSession", "No session '%s' known",
                             id);
  }
  return sd_bus_reply_method_return(m, "o", kSessionPath);
}

// Every PID maps to the one session; the PID argument is never read.
int GetSessionByPid(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "o", kSessionPath);
}

const sd_bus_vtable kManagerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSession", "s", "o", GetSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", GetSessionByPid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SessionRemoved", "so", 0), SD_BUS_VTABLE_END};

// A null getter makes sd-bus read each property directly from the userdata, &g_session, at the
// given offset; EMITS_CHANGE lets sd_bus_emit_properties_changed carry the new value.
const sd_bus_vtable kSessionTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Id", "s", nullptr, offsetof(Session, id), SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Name", "s", nullptr, offsetof(Session, name), SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Active", "b", nullptr, offsetof(Session, active),
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("LockedHint", "b", nullptr, offsetof(Session, locked_hint),
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("IdleHint", "b", nullptr, offsetof(Session, idle_hint),
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("IdleSinceHint", "t", nullptr, offsetof(Session, idle_since_hint),
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0),
    SD_BUS_VTABLE_END};

// Carries out one command; false for one it does not know.
bool Command(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  int value = 0;
  in >> word;
  if (word == "lock" || word == "unlock") {
    return sd_bus_emit_signal(g_bus, kSessionPath, kSession, word == "lock" ? "Lock" : "Unlock",
                              nullptr) >= 0;
  }
  // Every command other than lock and unlock needs a number; if it is missing or not numeric, the
  // answer is "unknown" and nothing is sent.
  if (!(in >> value)) return false;
  if (word == "active") {
    g_session.active = value;
    return sd_bus_emit_properties_changed(g_bus, kSessionPath, kSession, "Active", nullptr) >= 0;
  }
  if (word == "locked") {
    g_session.locked_hint = value;
    return sd_bus_emit_properties_changed(g_bus, kSessionPath, kSession, "LockedHint", nullptr) >=
           0;
  }
  if (word == "idle") {
    g_session.idle_hint = value;
    uint64_t since = 0;
    // Without a third number IdleSinceHint keeps its last value, but both properties are still
    // announced in one signal.
    if (in >> since) g_session.idle_since_hint = since;
    return sd_bus_emit_properties_changed(g_bus, kSessionPath, kSession, "IdleHint",
                                          "IdleSinceHint", nullptr) >= 0;
  }
  return false;
}

int OnInput(sd_event_source* source, int fd, uint32_t, void*) {
  char buf[512];
  ssize_t n = ::read(fd, buf, sizeof(buf));
  // End of input or a read error stops the loop, and that is how the process ends.
  if (n <= 0) return sd_event_exit(sd_event_source_get_event(source), 0);
  g_input.append(buf, static_cast<size_t>(n));
  size_t end;
  // Complete lines run in order; a line split across reads waits in g_input for its newline, and
  // bytes after the last newline at end of input are never run.
  while ((end = g_input.find('\n')) != std::string::npos) {
    std::string line = g_input.substr(0, end);
    g_input.erase(0, end + 1);
    bool ok = Command(line);
    // The bus is flushed before printing, so "ok" is written only after the message has left the
    // process.
    sd_bus_flush(g_bus);
    std::printf("%s\n", ok ? "ok" : "unknown");
    // stdout is flushed after each answer so that the test reading the pipe sees it at once.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main() {
  const passwd* pw = ::getpwuid(::geteuid());
  g_session.name = pw != nullptr ? pw->pw_name : "";
  sd_event* event = nullptr;
  // Objects are registered before the name is requested, so a client that sees the name can
  // already call them; any failed step ends with exit code 1.
  if (sd_bus_open_system(&g_bus) < 0 || sd_event_default(&event) < 0 ||
      sd_bus_add_object_vtable(g_bus, nullptr, kManagerPath, "org.freedesktop.login1.Manager",
                               kManagerTable, nullptr) < 0 ||
      sd_bus_add_object_vtable(g_bus, nullptr, kSessionPath, kSession, kSessionTable, &g_session) <
          0 ||
      sd_bus_request_name(g_bus, kService, 0) < 0 || sd_bus_attach_event(g_bus, event, 0) < 0 ||
      sd_event_add_io(event, nullptr, STDIN_FILENO, EPOLLIN, OnInput, nullptr) < 0) {
    std::fprintf(stderr, "fake logind: cannot serve on the bus\n");
    return 1;
  }
  // sd_bus_request_name has waited for the name, so "ready" means the service can be found.
  std::printf("ready\n");
  std::fflush(stdout);
  int r = sd_event_loop(event);
  sd_bus_flush_close_unref(g_bus);
  sd_event_unref(event);
  return r < 0 ? 1 : 0;
}
