/*
 * Keeps an account's scheduled tasks in a TaskStore folder and mirrors them into that account's
 * crontab block and a desktop autostart entry. Register and Delete change the store under its
 * lock, then call SyncSchedule, which reloads every task, lets DesiredSchedule compute the lines,
 * removes expired tasks, merges the lines into the crontab and writes or removes the autostart
 * entry. A task naming another account goes to a second service on that account's store, which
 * only root may do.
 */
#include "schedcore/SchedulerService.h"

#include <algorithm>
#include <exception>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "fs/AppFolders.h"
#include "fs/AtomicFile.h"
#include "fs/FileUtil.h"
#include "log/Log.h"
#include "schedcore/CrontabBlock.h"
#include "schedcore/DefinitionCheck.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/TriggerSchedule.h"

namespace lorvant {
namespace {

// A word quoted for the Exec key of a desktop entry: double quotes with
// '"', '`', '$' and '\' escaped, '%' doubled, and the entry's own
// backslash escaping on top.
std::string DesktopExecQuote(const std::string& word) {
  // Example: a$b becomes "a\$b" after the first loop and "a\\$b" after the second; 50% becomes
  // "50%%". A control character would break the one-line Exec value, so it is refused.
  std::string quoted = "\"";
  for (unsigned char c : word) {
    if (c < 0x20 || c == 0x7F) {
      throw ESchedulerError("An autostart entry cannot carry a control character in \"" + word +
                            "\".");
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += static_cast<char>(c);
  }
  quoted += "\"";
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string PlainUser(const std::string& user) {
  // "DOMAIN\name" keeps only name; a name without a backslash is unchanged.
  size_t slash = user.rfind('\\');
  return slash == std::string::npos ? user : user.substr(slash + 1);
}

// Makes folder and gives the folders it made to account.
void MakeFolderFor(const std::string& folder, const UserAccount& account) {
  std::vector<std::string> made;
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // Collects the missing folders from the deepest up, stopping at the first that exists or at "/";
  // a trailing slash is cut first so the walk starts at the folder itself.
  for (; f.size() > 1 && !DirectoryExists(f);) {
    made.push_back(f);
    f = f.substr(0, f.find_last_of('/'));
  }
  (void)ForceFolder(folder);  // the store says so when it cannot open it
  // The store gives what it makes to the account itself, and says so when
  // it cannot; these are only the folders above it.
  for (const std::string& m : made) (void)SchedSystem::Default()->ChangeOwner(m, account);
}

}  // namespace

SchedulerService::SchedulerService(const std::string& store_folder, const UserAccount& account)
    : store_(!store_folder.empty() ? store_folder
             : account.uid >= 0    ? StoreFolderOf(account)
                                   : TaskStore::DefaultFolder()),
      account_(account) {
  store_.SetOwner(account);
}

std::string SchedulerService::StoreFolderOf(const UserAccount& account) {
  return account.home.empty() ? "" : account.home + "/.local/share/Lorvant/scheduler";
}

bool SchedulerService::EnsureRunning() {
  SchedSystem* sys = SchedSystem::Default();
  return sys->IsCronRunning() || sys->StartCron();
}

UserAccount SchedulerService::OtherAccount(const StoredTask& task) {
  SchedSystem* sys = SchedSystem::Default();
  std::string user = PlainUser(task.Definition.Principal.UserId);
  // "System" is the store's own account: a per-user crontab has no other.
  if (user.empty() || SameTextIgnoreCase(user, "System") ||
      user == (account_.uid >= 0 ? account_.name : sys->CurrentUserName())) {
    return UserAccount();
  }
  if (!sys->IsRoot()) {
    throw EServiceError(kErrorAccessDenied, "The task \"" + task.Name + "\" is to run as \"" +
                                                user +
                                                "\", but only root can schedule a task for another "
                                                "account; tasks here run as \"" +
                                                sys->CurrentUserName() + "\".");
  }
  UserAccount account;
  if (!sys->LookupUser(user, &account)) {
    throw EServiceError(kErrorNotFound, "The task \"" + task.Name + "\" is to run as \"" + user +
                                            "\", but there is no such account.");
  }
  if (account.home.empty()) {
    throw EServiceError(kErrorNotFound,
                        "The account \"" + user + "\" has no home folder to keep its tasks in.");
  }
  return account;
}

void SchedulerService::Register(const StoredTask& task) {
  CheckTaskName(task.Name);
  UserAccount other = OtherAccount(task);
  if (other.uid < 0) {
    // Only tasks that stay here are checked against this store; a forwarded task is checked by the
    // other service's own Register.
    CheckTask(task).OrThrow<ETaskError>();
  }
  if (other.uid >= 0) {
    // The inner service's account is other, so its OtherAccount sees the task as its own and does
    // not forward it again.
    SchedulerService(StoreFolderOf(other), other).Register(task);
    // The task moved: it no longer runs from this store.
    bool had;
    {
      UniqueFd lock = store_.Lock();
      had = store_.Remove(task.Name);
    }
    // The lock is released before SyncSchedule, which takes it itself; the crontab is only
    // rewritten when the task had been here.
    if (had) SyncSchedule();
    return;
  }
  {
    UniqueFd lock = store_.Lock();
    store_.Save(task);
    RunState state = store_.LoadState(task.Name);
    // A changed schedule starts counting afresh: nothing before now fires.
    state.RegisteredAt = NowSeconds();
    // One zero per trigger of the new definition, so entries of an older trigger list do not carry
    // over.
    state.LastFired.assign(task.Definition.Triggers.size(), 0);
    if (state.LastRunTime == 0) state.LastResult = kStatusHasNotRun;
    store_.SaveState(task.Name, state);
  }
  SyncSchedule();
  if (WaitsForSessionEvents(task.Definition)) StartSessionWatcher();
}

void SchedulerService::StartSessionWatcher() {
  SchedSystem* sys = SchedSystem::Default();
  // Outside a desktop session (cron, a shell over ssh without one), and for
  // another account's store, the autostart entry starts it at the next
  // logon.
  if (account_.uid >= 0 || sys->CurrentSessionId().empty()) return;
  // A failure is only logged, so registering still succeeds without a watcher.
  try {
    sys->StartDetached({sys->RunnerPath(), "watch", store_.folder()}, UserAccount());
  } catch (const Exception& e) {
    TLog::Global()->Error("The session watcher could not be started: " + e.Message());
  }
}

void SchedulerService::Delete(const std::string& name) {
  if (!Delete(std::vector<std::string>{name}).empty()) {
    throw EServiceError(kErrorNotFound, "The task \"" + name + "\" does not exist.");
  }
}

std::vector<std::string> SchedulerService::Delete(const std::vector<std::string>& names) {
  // All names are checked before any is removed, so a bad name changes nothing.
  for (const std::string& name : names) CheckTaskName(name);
  std::vector<std::string> missing;
  std::exception_ptr failed;
  {
    UniqueFd lock = store_.Lock();
    try {
      for (const std::string& name : names) {
        if (!store_.Remove(name)) missing.push_back(name);
      }
    } catch (...) {
      failed = std::current_exception();  // what went before it still leaves the crontab
    }
  }
  // SyncSchedule runs even after a failed removal, so the crontab follows whatever was removed
  // before the error is rethrown.
  SyncSchedule();
  if (failed) std::rethrow_exception(failed);
  return missing;
}

void SchedulerService::RunNow(const std::string& name) {
  StoredTask task = store_.Load(name);
  if (!task.Definition.Settings.Enabled) {
    throw EServiceError(kErrorAccessDenied,
                        "The task \"" + name + "\" is disabled; enable it to start it.");
  }
  if (!task.Definition.Settings.AllowDemandStart) {
    throw EServiceError(kErrorAccessDenied,
                        "The task \"" + name + "\" may not be started on demand.");
  }
  SchedSystem* sys = SchedSystem::Default();
  const std::string runner = sys->RunnerPath();  // its own failure says there is none
  try {
    // Runs the runner as account_ when it names one; a start failure is rewrapped as a service
    // error with kErrorFailed.
    sys->StartDetached({runner, "now", store_.folder(), name}, account_);
  } catch (const ESchedulerError& e) {
    throw EServiceError(kErrorFailed, "Cannot start the task \"" + name + "\": " + ReasonOf(e));
  }
}

bool WaitsForSessionEvents(const TaskDefinitionData& definition) {
  // A disabled task waits for nothing, whatever its triggers say.
  if (!definition.Settings.Enabled) return false;
  for (const TriggerDef& t : definition.Triggers) {
    if (t.Enabled && IsSessionEvent(EventOfTrigger(t))) return true;
  }
  return false;
}

TaskStatus SchedulerService::StatusOf(const std::string& name, const TaskDefinitionData& def) {
  SchedSystem* sys = SchedSystem::Default();
  RunState state = store_.LoadState(name);
  TaskStatus status;
  status.LastRunTime = state.LastRunTime;
  status.LastTaskResult = state.LastResult;
  status.NextRunTime = NextRunOf(def, NowSeconds());
  bool queued = false;
  for (int64_t pid : state.QueuedPids) queued = queued || sys->ProcessAlive(pid);
  // Priority: disabled, then queued (any queued pid still alive), then running, else ready.
  // Running needs a live RunningPid too, so a Running flag left by a runner that died reads as
  // ready.
  if (!def.Settings.Enabled) {
    status.State = kStateDisabled;
  } else if (queued) {
    // A start waits for the run before it, which still goes on.
    status.State = kStateQueued;
  } else if (state.Running && sys->ProcessAlive(state.RunningPid)) {
    status.State = kStateRunning;
  } else {
    status.State = kStateReady;
  }
  return status;
}

std::string SchedulerService::AutostartFile() const {
  std::string config = account_.uid >= 0 ? account_.home + "/.config" : GetConfigPath();
  // "/.config" is what an account without a home gives; both cases mean no entry.
  if (config.empty() || config == "/.config") return "";
  // The store's mark in the file name ties the entry to this store.
  return config + "/autostart/lorvant-scheduler-" + StoreMark(store_.folder()) + ".desktop";
}

ScheduleContext SchedulerService::Context() {
  ScheduleContext c;
  c.StoreFolder = store_.folder();
  c.Mark = StoreMark(store_.folder());
  c.Now = NowSeconds();
  return c;
}

Outcome SchedulerService::CheckTask(const StoredTask& task) {
  ScheduleContext c = Context();
  if (Outcome stored = CheckStoredTask(task, c.Now); !stored) return stored;
  try {
    c.Runner = SchedSystem::Default()->RunnerPath();
  } catch (const Exception& e) {
    // Without a runner no line can be written, so its absence refuses the task.
    return Outcome::Refused(e.Message());
  }
  // A dry run: this task alone, registered now, through the same DesiredSchedule as SyncSchedule,
  // so a task that would yield no crontab lines is refused before it is saved.
  ScheduledTask scheduled{task.Name, task.Definition, RunState()};
  scheduled.State.RegisteredAt = c.Now;
  DesiredBlock block = DesiredSchedule({scheduled}, c);
  if (!block.Problems.empty()) return Outcome::Refused("The task " + block.Problems.front());
  return Outcome();
}

void SchedulerService::SyncSchedule() {
  SchedSystem* sys = SchedSystem::Default();
  // The store lock is held for the whole sync, so Register and Delete cannot change the store
  // between reading it and writing the crontab.
  UniqueFd lock = store_.Lock();
  std::vector<ScheduledTask> tasks;
  for (const std::string& name : store_.ListNames()) {
    try {
      StoredTask stored = store_.Load(name);
      tasks.push_back({name, std::move(stored.Definition), store_.LoadState(name)});
    } catch (const Exception& e) {
      // An unreadable task is logged and left out, so it loses its crontab lines instead of
      // stopping the sync of the others.
      TLog::Global()->Error("Scheduled task skipped: " + e.Message());
    }
  }
  ScheduleContext context = Context();
  // RunnerPath, which throws without a runner, is only asked when there is a task, so an empty
  // store can still clear its block.
  if (!tasks.empty()) context.Runner = sys->RunnerPath();
  DesiredBlock block = DesiredSchedule(tasks, context);
  for (const std::string& name : block.Expired) {
    try {
      store_.Remove(name);
      TLog::Global()->Info("Scheduled task \"" + name + "\" expired and was deleted.");
    } catch (const Exception& e) {
      TLog::Global()->Error("Scheduled task \"" + name + "\" expired: " + e.Message());
    }
  }
  for (const std::string& problem : block.Problems) {
    TLog::Global()->Error("Scheduled task without crontab lines: " + problem);
  }
  std::unique_ptr<CrontabAccess> crontab = sys->Crontab(account_.uid >= 0 ? account_.name : "");
  std::string old_text = crontab->Read();
  std::string new_text = MergeCrontabBlock(old_text, context.Mark, block.Lines);
  if (new_text != old_text) crontab->Write(new_text);

  std::string entry = AutostartFile();
  if (entry.empty()) return;
  const FileRightsOf rights(account_);
  // The entry exists only while some task runs at logon or on session events; otherwise a leftover
  // entry is removed.
  if (block.Logon || block.SessionEvents) {
    MakeFolderFor(ExtractFilePath(entry), account_);
    // One entry per store: it runs the logon tasks and starts the watcher
    // of the session's events.
    std::string text =
        "[Desktop Entry]\nType=Application\nName=Lorvant scheduled tasks\n"
        "Comment=Runs the scheduled tasks of logon, idle time and the session's changes\nExec=" +
        DesktopExecQuote(context.Runner) + " session " + DesktopExecQuote(store_.folder()) +
        "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    WriteFileAtomically(entry, text, 0644);
    (void)sys->ChangeOwner(entry, account_);  // readable by the account either way
  } else if (FileExists(entry)) {
    (void)Env::Default()->RemoveAt(kCurrentFolder, entry, false);
  }
}

}  // namespace lorvant
