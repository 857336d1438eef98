/*
 * Routes every SchedSystem call to the platform: RealSchedSystem forwards each method to one free
 * function of the scheduler's units, and a process-wide atomic pointer chooses between that real
 * object and one a test installs. Default reads the pointer and falls back to the real object when
 * it is null; SetDefault swaps it and reports what was installed before, so ScopedSchedSystem can
 * put it back.
 */
#include "schedcore/SchedSystem.h"

#include <unistd.h>

#include <atomic>

#include "schedcore/CronDaemon.h"
#include "schedcore/FileLocks.h"
#include "schedcore/HostFacts.h"
#include "schedcore/LogindSession.h"

namespace lorvant {
namespace {

// The real door: each job goes to its unit.
class RealSchedSystem : public SchedSystem {
 public:
  bool IsCronRunning() override { return CronDaemonRuns(); }
  bool StartCron() override { return StartCronDaemon(); }
  std::unique_ptr<CrontabAccess> Crontab(const std::string& user) override {
    return OpenRealCrontab(user);
  }
  ProcessResult RunProcess(const ProcessSpec& spec) override { return RunChild(spec); }
  void StartDetached(const std::vector<std::string>& argv, const UserAccount& run_as,
                     int64_t* pid) override {
    StartDetachedChild(argv, run_as, pid);
  }
  bool ProcessAlive(int64_t pid) override { return ProcessRuns(pid); }
  void StopGroup(int64_t group, int64_t grace_ms, bool hard_kill) override {
    StopProcessGroup(group, grace_ms, hard_kill);
  }
  int64_t CurrentPid() override { return ::getpid(); }
  bool TryLock(const std::string& name, UniqueFd* lock) override { return TryLockFile(name, lock); }
  std::string FindProgram(const std::string& name) override { return FindProgramPath(name); }
  std::string RunnerPath() override { return FindRunnerPath(); }
  bool WaitLock(const std::string& name, int64_t timeout_ms, UniqueFd* lock) override {
    return WaitLockFile(name, timeout_ms, lock);
  }
  void SleepSeconds(int64_t seconds) override { SleepWholeSeconds(seconds); }
  bool NetworkAvailable() override { return NetworkIsUp(); }
  bool LookupUser(const std::string& name, UserAccount* account) override {
    return LookupAccount(name, account);
  }
  Outcome ChangeOwner(const std::string& path, const UserAccount& owner) override {
    return GiveToAccount(path, owner);
  }
  std::string CurrentUserName() override { return EffectiveUserName(); }
  bool IsRoot() override { return Env::Default()->EffectiveUserId() == 0; }
  std::string HostName() override { return ThisHostName(); }
  bool SessionEventsAvailable() override {
    // Asked once: logind does not come and go while a program runs.
    static const bool available = LogindAnswers();
    return available;
  }
  std::string CurrentSessionId() override { return Env::Default()->GetVar("XDG_SESSION_ID"); }
};

// A function-local static, built on first use with thread-safe initialisation, so Default works
// before any test installs anything.
RealSchedSystem* RealSystem() {
  static RealSchedSystem system;
  return &system;
}

// Null means the real system; a non-null value is a test's object, which this code never deletes.
std::atomic<SchedSystem*> g_system{nullptr};

}  // namespace

SchedSystem* SchedSystem::Default() {
  SchedSystem* s = g_system.load();
  return s != nullptr ? s : RealSystem();
}

SchedSystem* SchedSystem::SetDefault(SchedSystem* system) {
  SchedSystem* previous = g_system.exchange(system);
  // A null previous is reported as the real object, so restoring it installs the real object
  // explicitly, which Default answers the same way as null.
  return previous != nullptr ? previous : RealSystem();
}

}  // namespace lorvant
