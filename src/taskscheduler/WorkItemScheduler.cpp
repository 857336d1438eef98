/*
 * Presents stored scheduler tasks as work items, and provides a scheduler that lists, opens,
 * creates and deletes them by ".job" names. Each work item edits its own copy of a task, which has
 * two parts: a job part (flags, idle wait, packed trigger records) and a service definition. Every
 * setter marks the item dirty. The trigger records lead: EffectiveDefinition rebuilds the
 * definition's triggers from them each time status is asked, the task is checked or it is saved.
 * Save hands ToStore's copy to the shared SchedulerService and then clears dirty. Every item a
 * scheduler makes shares that scheduler's service.
 */
#include "taskscheduler/WorkItemScheduler.h"

#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/TaskService.h"
#include "schedcore/TriggerRecord.h"

namespace lorvant {
namespace {

// SetFlags copies these bits into the definition's settings; every bit stays in Job.Flags as
// given.
constexpr uint32_t kFlagDisabled = 0x4;
constexpr uint32_t kFlagDeleteWhenDone = 0x2;
constexpr uint32_t kFlagRunIfConnectedToInternet = 0x400;

}  // namespace

WorkItem::WorkItem(std::shared_ptr<SchedulerService> service, StoredTask task, bool is_new)
    : service_(std::move(service)), task_(std::move(task)), dirty_(is_new) {
  // Records are rebuilt from the definition's triggers because every trigger accessor reads
  // TriggerRecords alone; NewWorkItem sets HasRecords, so new items skip this.
  if (!task_.Job.HasRecords) {
    // A task written by the second generation: its triggers as records.
    task_.Job.TriggerRecords.clear();
    for (const TriggerDef& t : task_.Definition.Triggers) {
      task_.Job.TriggerRecords.push_back(PackTriggerRecord(ServiceTriggerToRecord(t)));
    }
  }
}

// Puts a default ActionDef in front when there are no actions or the first is not an exec, keeping
// the others behind it; the getters read the same slot without inserting and give "" instead.
ActionDef& WorkItem::ExecAction() {
  auto& actions = task_.Definition.Actions;
  if (actions.empty() || actions[0].Type != kActionExec) {
    actions.insert(actions.begin(), ActionDef{});
  }
  return actions[0];
}

std::string WorkItem::GetApplicationName() const {
  const auto& a = task_.Definition.Actions;
  return a.empty() || a[0].Type != kActionExec ? "" : a[0].Path;
}
void WorkItem::SetApplicationName(const std::string& v) {
  ExecAction().Path = v;
  dirty_ = true;
}
std::string WorkItem::GetParameters() const {
  const auto& a = task_.Definition.Actions;
  return a.empty() || a[0].Type != kActionExec ? "" : a[0].Arguments;
}
void WorkItem::SetParameters(const std::string& v) {
  ExecAction().Arguments = v;
  dirty_ = true;
}
std::string WorkItem::GetWorkingDirectory() const {
  const auto& a = task_.Definition.Actions;
  return a.empty() || a[0].Type != kActionExec ? "" : a[0].WorkingDirectory;
}
void WorkItem::SetWorkingDirectory(const std::string& v) {
  ExecAction().WorkingDirectory = v;
  dirty_ = true;
}
void WorkItem::SetComment(const std::string& v) {
  task_.Definition.Registration.Description = v;
  dirty_ = true;
}
void WorkItem::SetCreator(const std::string& v) {
  task_.Definition.Registration.Author = v;
  dirty_ = true;
}
void WorkItem::SetAccountInformation(const std::string& account, const std::string&) {
  task_.Job.AccountName = account;
  task_.Definition.Principal.UserId = account;
  dirty_ = true;
}
// Example: kFlagDisabled | kFlagDeleteWhenDone gives Enabled false, RunOnlyIfNetworkAvailable
// false and DeleteExpiredTaskAfter "PT0S".
void WorkItem::SetFlags(uint32_t flags) {
  task_.Job.Flags = flags;
  TaskSettings& s = task_.Definition.Settings;
  s.Enabled = (flags & kFlagDisabled) == 0;
  // The flags the runner acts on, as the second generation's settings.
  s.RunOnlyIfNetworkAvailable = (flags & kFlagRunIfConnectedToInternet) != 0;
  s.DeleteExpiredTaskAfter = (flags & kFlagDeleteWhenDone) != 0 ? "PT0S" : "";
  dirty_ = true;
}
void WorkItem::SetPriority(uint32_t priority) {
  task_.Job.Priority = priority;
  dirty_ = true;
}
void WorkItem::GetIdleWait(uint16_t* idle, uint16_t* deadline) const {
  *idle = task_.Job.IdleMinutes;
  *deadline = task_.Job.DeadlineMinutes;
}
void WorkItem::SetIdleWait(uint16_t idle, uint16_t deadline) {
  task_.Job.IdleMinutes = idle;
  task_.Job.DeadlineMinutes = deadline;
  dirty_ = true;
}
// The definition takes whole minutes with the remainder dropped: 90000 ms gives 1 minute and 59999
// ms gives 0; only 0xFFFFFFFF skips the conversion.
void WorkItem::SetMaxRunTime(uint32_t ms) {
  task_.Job.MaxRunTimeMs = ms;
  task_.Definition.Settings.ExecutionTimeLimit =
      ms == 0xFFFFFFFFu ? "PT0S" : MinutesToIsoDuration(ms / 60000);
  dirty_ = true;
}
void WorkItem::SetWorkItemData(const std::string& bytes) {
  task_.Job.WorkItemData = bytes;
  dirty_ = true;
}

// Valid indexes run from 0 to count - 1: with 3 records, 3 and -1 both throw.
void WorkItem::CheckIndex(int index) const {
  if (index < 0 || index >= GetTriggerCount()) {
    throw EServiceError(kErrorInvalidArgument,
                        "The task has no trigger " + std::to_string(index) + ".");
  }
}

// With 2 records already, the new one gets index 2.
int WorkItem::CreateTrigger() {
  task_.Job.TriggerRecords.push_back(PackTriggerRecord(TaskTriggerRecord{}));
  dirty_ = true;
  return GetTriggerCount() - 1;
}

void WorkItem::DeleteTrigger(int index) {
  CheckIndex(index);
  task_.Job.TriggerRecords.erase(task_.Job.TriggerRecords.begin() + index);
  dirty_ = true;
}

TriggerRecordBytes WorkItem::GetTrigger(int index) const {
  CheckIndex(index);
  return task_.Job.TriggerRecords[static_cast<size_t>(index)];
}

// Dirty is set only when the bytes differ, so writing back what GetTrigger returned leaves IsDirty
// unchanged.
void WorkItem::SetTrigger(int index, const TriggerRecordBytes& record) {
  CheckIndex(index);
  if (task_.Job.TriggerRecords[static_cast<size_t>(index)] != record) {
    task_.Job.TriggerRecords[static_cast<size_t>(index)] = record;
    dirty_ = true;
  }
}

std::string WorkItem::GetTriggerString(int index) const {
  // The low byte of TriggerType selects the kind RecordToServiceTrigger builds;
  // EffectiveDefinition uses the same translation.
  TaskTriggerRecord r = UnpackTriggerRecord(GetTrigger(index));
  return DescribeServiceTrigger(
      RecordToServiceTrigger(r, static_cast<int>(r.TriggerType & 0xFF), 0, ""));
}

// The copy's triggers are replaced wholesale by the records' translation, so the stored
// definition's own trigger list plays no part here.
TaskDefinitionData WorkItem::EffectiveDefinition() const {
  TaskDefinitionData d = task_.Definition;
  d.Triggers.clear();
  for (const TriggerRecordBytes& bytes : task_.Job.TriggerRecords) {
    TaskTriggerRecord r = UnpackTriggerRecord(bytes);
    d.Triggers.push_back(RecordToServiceTrigger(r, static_cast<int>(r.TriggerType & 0xFF), 0, ""));
  }
  return d;
}

// The checks run in order: a running or disabled task reports that even when it has no triggers;
// run times are consulted only when triggers exist.
uint32_t WorkItem::GetStatus() {
  TaskDefinitionData d = EffectiveDefinition();
  TaskStatus s = service_->StatusOf(task_.Name, d);
  if (s.State == kStateRunning) return kStatusRunning;
  if (s.State == kStateDisabled) return kStatusDisabled;
  if (d.Triggers.empty()) return kStatusNotScheduled;
  if (s.LastRunTime == 0) return kStatusHasNotRun;
  if (s.NextRunTime == 0) return kStatusNoMoreRuns;
  return kStatusReady;
}

uint32_t WorkItem::GetExitCode() {
  return service_->StatusOf(task_.Name, EffectiveDefinition()).LastTaskResult;
}

TDateTime WorkItem::GetMostRecentRunTime() {
  return EpochToDateTime(service_->StatusOf(task_.Name, EffectiveDefinition()).LastRunTime);
}

TDateTime WorkItem::GetNextRunTime() {
  return EpochToDateTime(service_->StatusOf(task_.Name, EffectiveDefinition()).NextRunTime);
}

void WorkItem::Run() { service_->RunNow(task_.Name); }

// HasRecords is set so that a task loaded again keeps its records, rather than having the
// constructor rebuild them from the definition.
StoredTask WorkItem::ToStore() const {
  StoredTask stored = task_;
  stored.Job.HasRecords = true;
  stored.Definition = EffectiveDefinition();
  return stored;
}

Outcome WorkItem::Check() { return service_->CheckTask(ToStore()); }

// Dirty is cleared only after Register returns; if it throws, the item stays dirty.
void WorkItem::Save() {
  service_->Register(ToStore());
  dirty_ = false;
}

WorkItemScheduler::WorkItemScheduler(const std::string& store_folder)
    : service_(std::make_shared<SchedulerService>(store_folder)) {}

std::vector<std::string> WorkItemScheduler::Enum() {
  std::vector<std::string> names;
  for (const std::string& n : service_->store().ListNames()) names.push_back(n + ".job");
  return names;
}

// is_new is false, so a freshly activated item reports IsDirty false until a setter runs.
WorkItemPtr WorkItemScheduler::Activate(const std::string& name) {
  std::string plain = StripJobExtension(name);
  return std::make_shared<WorkItem>(service_, service_->store().Load(plain), false);
}

// The name is checked with ".job" stripped, so "a.job" and "a" collide. Nothing is stored until
// Save, and the current user becomes the author.
WorkItemPtr WorkItemScheduler::NewWorkItem(const std::string& name) {
  std::string plain = StripJobExtension(name);
  CheckTaskName(plain);
  if (service_->store().Exists(plain)) {
    throw EServiceError(kErrorAlreadyExists, "The task \"" + plain + "\" already exists.");
  }
  StoredTask task;
  task.Name = plain;
  task.Definition.Registration.Author = SchedSystem::Default()->CurrentUserName();
  task.Job.HasRecords = true;
  return std::make_shared<WorkItem>(service_, std::move(task), true);
}

void WorkItemScheduler::Delete(const std::string& name) {
  service_->Delete(StripJobExtension(name));
}

// For a host named box this returns "\\box".
std::string WorkItemScheduler::GetTargetComputer() {
  return "\\\\" + SchedSystem::Default()->HostName();
}

// Local names are accepted but change nothing: no target is stored.
void WorkItemScheduler::SetTargetComputer(const std::string& name) {
  if (!IsLocalComputerName(name)) {
    throw EServiceError(kErrorNotLocal,
                        "Only the local computer's scheduled tasks can be "
                        "reached; \"" +
                            name + "\" is another computer.");
  }
}

}  // namespace lorvant
