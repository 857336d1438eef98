#include "schedcore/SessionWatcher.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "base/Exception.h"
#include "os/Env.h"
#include "schedcore/LogindSession.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"

namespace lorvant {
namespace {

// How long the end of idle time waits for a runner just started to record
// its run, so that the run can be stopped: 2 seconds in all.
constexpr int kRecordTries = 20;
constexpr int kRecordPollMs = 100;

int64_t NowUs() { return Env::Default()->WallClockNs() / 1000; }

// How long the session must have been idle before the task's idle trigger
// fires: the idle wait, where the task asks to start only when idle; else
// at once, as logind's idle hint already follows the desktop's own delay.
int64_t IdleWaitUs(const TaskSettings& s) {
  if (!s.RunOnlyIfIdle) return 0;
  return int64_t{60} * 1000000 * IsoDurationToMinutes(s.Idle.WaitTimeout);
}

bool AnyTaskWaits(SchedulerService* service) {
  for (const std::string& name : service->store().ListNames()) {
    try {
      if (WaitsForSessionEvents(service->store().Load(name).Definition)) return true;
    } catch (const Exception&) {
      // A damaged task file waits for nothing.
    }
  }
  return false;
}

void AppendLog(SchedulerService* service, const std::string& text) {
  try {
    service->store().AppendLog(text);
  } catch (const Exception&) {
    // The log is a courtesy; watching goes on without it.
  }
}

// A session's name as part of a file name: logind's are letters and
// digits; anything else is spelled in hexadecimal.
std::string FileWord(const std::string& id) {
  bool plain = !id.empty() && std::all_of(id.begin(), id.end(),
                                          [](unsigned char c) { return std::isalnum(c) != 0; });
  if (plain) return id;
  static const char kHex[] = "0123456789abcdef";
  std::string out = "x";
  for (unsigned char c : id) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

SessionWatcher::SessionWatcher(SchedulerService* service, SessionSource* source)
    : service_(service), source_(source), runner_(service), tracker_(source->Current()) {
  if (tracker_.idle()) {
    idle_start_us_ = tracker_.idle_since_us() > 0 ? tracker_.idle_since_us() : NowUs();
  }
}

void SessionWatcher::Log(const std::string& text) { AppendLog(service_, text); }

int SessionWatcher::Run() {
  for (;;) {
    if (!AnyTaskWaits(service_)) {
      Log("No scheduled task waits for the session's events any more; the session watcher ends.");
      return 0;
    }
    const int64_t next_us = idle_start_us_ != 0 ? StartDueIdleTasks() : -1;
    int64_t timeout_ms = -1;
    if (next_us >= 0) timeout_ms = std::max<int64_t>(0, (next_us - NowUs() + 999) / 1000);
    std::vector<SessionNews> news;
    try {
      source_->Wait(timeout_ms, &news);
    } catch (const ESchedulerError& e) {
      Log(e.Message() + " The session watcher ends.");
      return 1;
    }
    for (const SessionNews& n : news) {
      for (SessionEvent event : tracker_.Hear(n)) Handle(event);
    }
  }
}

void SessionWatcher::Handle(SessionEvent event) {
  if (event == SessionEvent::kIdleEnd) {
    EndIdleTime();
    return;
  }
  if (event == SessionEvent::kIdle) {
    idle_start_us_ = tracker_.idle_since_us() > 0 ? tracker_.idle_since_us() : NowUs();
    idle_started_.clear();
    // Runs the end of the last idle time stopped start again at once.
    std::set<std::string> restart;
    restart.swap(to_restart_);
    for (const StoredTask& task : runner_.TasksFiredBy("idle")) {
      if (restart.count(task.Name) == 0) continue;
      idle_started_.insert(task.Name);
      int64_t pid = Launch("idle", task.Name);
      if (pid > 0) idle_runs_.push_back({task.Name, pid});
    }
    return;  // the others when their wait is over
  }
  const std::string name = SessionEventName(event);
  for (const StoredTask& task : runner_.TasksFiredBy(name, "", nullptr, source_->Remote())) {
    Launch(name, task.Name);
  }
}

int64_t SessionWatcher::Launch(const std::string& event, const std::string& task) {
  SchedSystem* sys = SchedSystem::Default();
  int64_t pid = 0;
  try {
    sys->StartDetached({sys->RunnerPath(), "event", event, service_->store().folder(), task},
                       UserAccount(), &pid);
  } catch (const Exception& e) {
    Log("Session event \"" + event + "\": task \"" + task + "\" cannot be started: " + e.Message());
    return 0;
  }
  Log("Session event \"" + event + "\": task \"" + task + "\" is started.");
  return pid;
}

int64_t SessionWatcher::StartDueIdleTasks() {
  const int64_t now = NowUs();
  int64_t next = -1;
  for (const StoredTask& task : runner_.TasksFiredBy("idle")) {
    if (idle_started_.count(task.Name) != 0) continue;
    const TaskSettings& s = task.Definition.Settings;
    const int64_t due = idle_start_us_ + IdleWaitUs(s);
    if (due > now) {
      next = next < 0 ? due : std::min(next, due);
      continue;
    }
    idle_started_.insert(task.Name);
    int64_t pid = Launch("idle", task.Name);
    if (pid > 0 && s.RunOnlyIfIdle && s.Idle.StopOnIdleEnd) idle_runs_.push_back({task.Name, pid});
  }
  return next;
}

void SessionWatcher::EndIdleTime() {
  SchedSystem* sys = SchedSystem::Default();
  for (const IdleRun& run : idle_runs_) {
    // A runner started a moment ago may not have recorded its run yet.
    bool stopped = runner_.StopRun(run.task, run.pid);
    for (int tries = 0; !stopped && tries < kRecordTries && sys->ProcessAlive(run.pid); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRecordPollMs));
      stopped = runner_.StopRun(run.task, run.pid);
    }
    if (!stopped) continue;  // already over
    Log("Idle time ended: the run of task \"" + run.task + "\" is stopped.");
    try {
      if (service_->store().Load(run.task).Definition.Settings.Idle.RestartOnIdle) {
        to_restart_.insert(run.task);
      }
    } catch (const Exception& e) {
      Log(e.Message());
    }
  }
  idle_runs_.clear();
  idle_started_.clear();
  idle_start_us_ = 0;
}

int WatchSession(SchedulerService* service) {
  SchedSystem* sys = SchedSystem::Default();
  std::unique_ptr<LogindSession> session;
  UniqueFd lock;
  try {
    session = LogindSession::Open(sys->CurrentSessionId());
    const std::string lock_file =
        service->store().folder() + "/session-" + FileWord(session->id()) + ".lock";
    if (!sys->TryLock(lock_file, &lock)) return 0;  // this session has its watcher
  } catch (const Exception& e) {
    AppendLog(service, e.Message());
    return 1;
  }
  AppendLog(service, "The session watcher follows session " + session->id() + ".");
  return SessionWatcher(service, session.get()).Run();
}

int StartSession(SchedulerService* service) {
  SchedSystem* sys = SchedSystem::Default();
  TaskRunner runner(service);
  if (!runner.TasksFiredBy("logon").empty()) {
    // In a runner of its own, so the watcher hears the session at once.
    try {
      sys->StartDetached({sys->RunnerPath(), "event", "logon", service->store().folder()},
                         UserAccount());
    } catch (const Exception& e) {
      AppendLog(service, "The logon tasks cannot be started: " + e.Message());
    }
  }
  if (!AnyTaskWaits(service)) return 0;
  return WatchSession(service);
}

}  // namespace lorvant
