/*
 * Connects to one of two scheduler back ends and keeps FItems, the owned TTaskItem list. A
 * TaskService is used when RunningVistaOrLater, else a WorkItemScheduler, and Open holds only one
 * of them at a time. Refresh rebuilds FItems from the service and sorts it by name without regard
 * to case. ActivateTask and CreateNewItem first look the name up in FItems with FindTask, then ask
 * the service and place the new item with Insert. Open (or SetActive(true)) must come before
 * Refresh, Folder and the task calls, since those throw or return nullptr while the back-end
 * pointer is empty.
 */
#include "taskscheduler/TaskScheduler.h"

#include <algorithm>

#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"

namespace lorvant {

// Close leaves both back-end pointers empty, so Active reads false until Open; FVistaOrLater is
// fixed here once.
TTaskScheduler::TTaskScheduler(std::string store_folder)
    : store_folder_(std::move(store_folder)), FVistaOrLater(IsVistaOrLater()) {
  Close();
}

// Listed items are freed before the service objects are dropped.
TTaskScheduler::~TTaskScheduler() {
  Clear();
  Close();
}

// Both pointers are reset first, so a failed start leaves the scheduler closed rather than holding
// the old connection.
void TTaskScheduler::Open() {
  FITS.reset();
  FTaskService.reset();
  if (!StartScheduler()) throw ESchedulerError(kServiceNotRunning);
  if (RunningVistaOrLater()) {
    auto service = std::make_shared<TaskService>(store_folder_);
    service->Connect("", "", "", "");
    FTaskService = std::move(service);
  } else {
    FITS = std::make_shared<WorkItemScheduler>(store_folder_);
  }
}

void TTaskScheduler::Close() {
  FITS.reset();
  FTaskService.reset();
}

bool TTaskScheduler::StartScheduler() {
  SchedSystem* sys = SchedSystem::Default();
  // StartCron is only tried when the daemon is not already running.
  return sys->IsCronRunning() || sys->StartCron();
}

bool TTaskScheduler::GetActive() const {
  // Only the pointer of the generation in use counts; a leftover object of the other generation
  // does not make it active.
  return RunningVistaOrLater() ? static_cast<bool>(FTaskService) : static_cast<bool>(FITS);
}

void TTaskScheduler::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

// Throws both when not open and when the service has no folder for CurrentFolderPath, so callers
// never get nullptr.
std::shared_ptr<TaskFolder> TTaskScheduler::Folder() {
  if (!FTaskService) throw ESchedulerError(kServiceNotRunning);
  std::shared_ptr<TaskFolder> folder = FTaskService->GetFolder(CurrentFolderPath);
  if (!folder) throw ESchedulerError(kServiceNotRunning);
  return folder;
}

void TTaskScheduler::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

// The handler may veto by clearing can_add; a vetoed item is destroyed when item goes out of
// scope. Only Refresh comes through here; Insert does not fire the event.
void TTaskScheduler::AddItem(std::unique_ptr<TTaskItem> item) {
  bool can_add = true;
  if (OnBeforeTaskAdded) OnBeforeTaskAdded(this, item.get(), can_add);
  if (can_add) FItems.push_back(std::move(item));
}

// The old list is cleared before the service is asked, so a throw from Folder leaves FItems empty.
// stable_sort keeps the service's order among names equal without regard to case.
void TTaskScheduler::Refresh() {
  Clear();
  if (RunningVistaOrLater()) {
    std::shared_ptr<TaskFolder> folder = Folder();
    FTaskCollection = folder->GetTasks(ShowHidden ? kTaskEnumHidden : 0);
    for (const RegisteredTaskPtr& task : FTaskCollection) {
      if (!task) continue;
      auto item = std::make_unique<TTaskItem>(this);
      item->FTaskName = task->Name();
      item->FRegistered = task;
      item->FTaskDefinition = task->Definition();
      AddItem(std::move(item));
    }
  } else {
    // First generation: each name is stored as Enum returned it, while activation uses the name
    // with the job extension added.
    if (!FITS) throw ESchedulerError(kServiceNotRunning);
    for (const std::string& name : FITS->Enum()) {
      try {
        FITS->Activate(AddJobExtension(name));
      } catch (const Exception&) {
        continue;  // a task the service cannot activate is skipped
      }
      auto item = std::make_unique<TTaskItem>(this);
      item->FTaskName = name;
      AddItem(std::move(item));
    }
  }
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    return CompareNamesNoCase(a->FTaskName, b->FTaskName) < 0;
  });
}

// Binary search that stops at the first match it hits; on a match low is set to middle and high
// below it, which ends the loop. On a miss low is the insertion point. Example: names a, b, c and
// key bb: middle 1 gives low 2, middle 2 gives high 1, so (false, 2). An empty list gives (false,
// 0).
std::pair<bool, int> TTaskScheduler::FindTask(const std::string& key) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (high >= low) {
    int middle = (low + high) / 2;
    int c = CompareNamesCase(FItems[static_cast<size_t>(middle)]->FTaskName, key);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        low = middle;
      }
    }
  }
  return {found, low};
}

// found is ignored, so a name already listed is inserted beside it; the returned pointer stays
// owned by FItems.
TTaskItem* TTaskScheduler::Insert(std::unique_ptr<TTaskItem> item) {
  auto [found, index] = FindTask(item->FTaskName);
  (void)found;
  TTaskItem* raw = item.get();
  FItems.insert(FItems.begin() + index, std::move(item));
  return raw;
}

// Any Exception on the second-generation path, including Folder failing when not open, becomes
// nullptr; the service is asked for the plain name but the item is listed under the key.
TTaskItem* TTaskScheduler::ActivateTask(const std::string& name) {
  if (AutoRefresh) Refresh();
  std::string key = AddJobExtension(name);
  auto [found, index] = FindTask(key);
  if (found) return FItems[static_cast<size_t>(index)].get();
  if (RunningVistaOrLater()) {
    try {
      RegisteredTaskPtr task = Folder()->GetTask(name);
      auto item = std::make_unique<TTaskItem>(this);
      item->FTaskName = key;
      item->FTaskDefinition = task->Definition();
      item->FRegistered = task;
      return Insert(std::move(item));
    } catch (const Exception&) {
      return nullptr;
    }
  }
  if (!FITS) return nullptr;
  try {
    FITS->Activate(key);
  } catch (const Exception&) {
    return nullptr;
  }
  auto item = std::make_unique<TTaskItem>(this);
  item->FTaskName = key;
  return Insert(std::move(item));
}

// With Duplicate = tdActivateFirst a listed name returns the existing item instead of a new one.
TTaskItem* TTaskScheduler::CreateNewItem(const std::string& name) {
  if (AutoRefresh) Refresh();
  std::string key = AddJobExtension(name);
  auto [found, index] = FindTask(key);
  if (found) {
    if (Duplicate == tdError) {
      throw ETaskError(FormatText("Task with the name \"%s\" already exists.", name));
    }
    return FItems[static_cast<size_t>(index)].get();
  }
  CheckTaskName(name);
  if (RunningVistaOrLater()) {
    Folder();  // only to fail early
    // The definition is only in memory; it is enabled and visible, and nothing is registered with
    // the service here.
    TaskDefinitionPtr def = FTaskService->NewTask(0);
    def->Settings.Enabled = true;
    def->Settings.Hidden = false;
    def->Principal.LogonType = 3;
    auto item = std::make_unique<TTaskItem>(this);
    item->FTaskName = key;
    item->FTaskDefinition = def;
    return Insert(std::move(item));
  }
  if (!FITS) throw ESchedulerError(kServiceNotRunning);
  WorkItemPtr work;
  try {
    // Only a not-found status means the name is free; any other service error propagates.
    work = FITS->Activate(key);
  } catch (const EServiceError& e) {
    if (e.Status() != kErrorNotFound) throw;
  }
  auto item = std::make_unique<TTaskItem>(this);
  item->FTaskName = key;
  // The task exists in the service but was not listed, so it is treated as a duplicate in the same
  // way.
  if (work) {
    if (Duplicate == tdError) {
      throw ETaskError(FormatText("Task with the name \"%s\" already exists.", name));
    }
    item->FWorkItem = work;
    return Insert(std::move(item));
  }
  item->FWorkItem = FITS->NewWorkItem(key);
  TTaskItem* raw = Insert(std::move(item));
  // Flags are set after Insert because the item must be listed before SetFlags runs on it.
  raw->SetFlags(FlagOf(tfDontStartIfOnBatteries) | FlagOf(tfKillIfGoingOnBatteries));
  return raw;
}

void TTaskScheduler::DeleteTask(const std::string& name) { DeleteTasks({name}); }

// All names go to the service in one Delete call, without the job extension; it returns the names
// it did not find. Example: names a.job and b, with b missing, remove item a, keep b and throw
// naming b.
void TTaskScheduler::DeleteTasks(const std::vector<std::string>& names) {
  SchedulerService* service = RunningVistaOrLater()
                                  ? (FTaskService ? FTaskService->service().get() : nullptr)
                                  : (FITS ? FITS->service().get() : nullptr);
  if (service == nullptr) throw ESchedulerError(kServiceNotRunning);
  std::vector<std::string> plain;
  for (const std::string& name : names) plain.push_back(StripJobExtension(name));
  std::vector<std::string> missing;
  try {
    missing = service->Delete(plain);
  } catch (...) {
    Refresh();  // some may have gone before the failure
    throw;
  }
  // Only once gone, a task that could not be deleted stays listed; listed
  // with ".job" or without it, whichever way it was made.
  std::erase_if(FItems, [&](const std::unique_ptr<TTaskItem>& item) {
    const std::string name = StripJobExtension(item->FTaskName);
    return std::find(plain.begin(), plain.end(), name) != plain.end() &&
           std::find(missing.begin(), missing.end(), name) == missing.end();
  });
  if (!missing.empty()) {
    throw EServiceError(kErrorNotFound, "The task \"" + missing.front() + "\" does not exist.");
  }
}

TTaskItem* TTaskScheduler::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw ESchedulerError(FormatText("Task index out of bounds (%d)", index));
  }
  return FItems[static_cast<size_t>(index)].get();
}

std::string TTaskScheduler::GetTargetComputer() {
  if (RunningVistaOrLater()) {
    if (!FTaskService) throw ESchedulerError(kServiceNotRunning);
    return FTaskService->TargetServer();
  }
  // First generation while closed gives "" instead of throwing.
  return FITS ? FITS->GetTargetComputer() : "";
}

void TTaskScheduler::SetTargetComputer(const std::string& name) {
  if (RunningVistaOrLater()) {
    // Creates the service without StartScheduler; FTargetPC changes only if Connect returns.
    if (!FTaskService) FTaskService = std::make_shared<TaskService>(store_folder_);
    FTaskService->Connect(name, "", "", "");
    FTargetPC = name;
    return;
  }
  if (!FITS) throw ESchedulerError(kServiceNotRunning);
  FITS->SetTargetComputer(name);
}

void TTaskScheduler::SetVistaSelectedFolder(const std::shared_ptr<TaskFolder>& folder) {
  // A null folder leaves CurrentFolderPath unchanged.
  if (folder) CurrentFolderPath = folder->Path();
}

}  // namespace lorvant
