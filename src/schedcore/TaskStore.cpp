/*
 * Keeps each task as files in one folder: <name>.task holds the definition, <name>.state the run
 * state and <name>.run a run lock, next to the store's .lock and runner.log. Readers open the
 * folder through OpenExistingFolder, where a missing folder means no tasks. Writers use
 * OpenFolder, which makes the folder first. Both check the folder and its ancestors up to the home
 * folder for ownership and write rights before any file is touched. Files are read relative to the
 * opened folder descriptor and are refused when another account could have written them. When
 * owner_ has a uid, made folders and written files are given to that account.
 */
#include "schedcore/TaskStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "fs/AppFolders.h"
#include "fs/AtomicFile.h"
#include "fs/FileUtil.h"
#include "os/Clock.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"

namespace lorvant {
namespace {

const char kTaskExt[] = ".task";
const char kStateExt[] = ".state";
const char kLogName[] = "runner.log";

}  // namespace

// Trailing slashes are trimmed but a lone "/" stays, so "/a/b//" becomes "/a/b".
TaskStore::TaskStore(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string TaskStore::DefaultFolder() {
  std::string data = GetAppDataPath();
  // With no app data path, the folder is empty: MakeFolder refuses it and OpenExistingFolder
  // treats it as absent.
  return data.empty() ? "" : data + "/Lorvant/scheduler";
}

void TaskStore::MakeFolder() {
  const FileRightsOf rights(owner_);
  if (folder_.empty())
    throw EServiceError(kErrorNotFound, "No home folder is known to keep tasks in.");
  if (DirectoryExists(folder_)) return;
  // The folders about to be made, so that each goes to the owner.
  std::vector<std::string> made;
  std::string there = folder_;
  // Climbs until it reaches an existing folder. For "/h/.local/x/y" with only "/h/.local" present,
  // made is ["/h/.local/x/y", "/h/.local/x"] and there is "/h/.local". A slash at index 0 yields
  // "/".
  for (; !there.empty() && there != "/" && !DirectoryExists(there);) {
    made.push_back(there);
    size_t slash = there.find_last_of('/');
    there = slash == std::string::npos ? "" : slash == 0 ? "/" : there.substr(0, slash);
  }
  // Nothing is made in a folder the store could not trust.
  if (UniqueFd parent;
      !there.empty() && Env::Default()->OpenFolder(kCurrentFolder, there, true, &parent)) {
    // The nearest existing ancestor is checked before anything is created under it; if it cannot
    // be opened, the check is skipped.
    CheckTrusted(parent.get());
  }
  if (const Outcome made = ForceFolder(folder_); !made) {
    throw EServiceError(kErrorAccessDenied,
                        "Cannot create the task folder \"" + folder_ + "\": " + made.reason());
  }
  (void)Env::Default()->ChangeModeAt(kCurrentFolder, folder_, 0700);
  // The mode change's result is ignored, and then every folder this call created is handed to the
  // owner.
  for (const std::string& f : made) Own(f);
}

void TaskStore::Own(const std::string& path) {
  // A negative uid means no owner was set, so files stay with the running account.
  if (owner_.uid < 0) return;
  if (const Outcome given = SchedSystem::Default()->ChangeOwner(path, owner_); !given) {
    throw EServiceError(kErrorAccessDenied, "Cannot give \"" + path + "\" to \"" + owner_.name +
                                                "\": " + given.reason());
  }
}

namespace {

// The store's lock taken without waiting; false while another holds it.
bool TryStoreLock(const std::string& file, UniqueFd* fd) {
  try {
    // Lock errors are mapped to service errors: a link or folder in place of the lock is a damaged
    // store, and any other open failure is access denied.
    return SchedSystem::Default()->TryLock(file, fd);
  } catch (const EFOpenError& e) {
    // Opened without following a link: a link or a folder is refused so.
    if (e.ErrorNumber() == ELOOP || e.ErrorNumber() == EISDIR) {
      throw EServiceError(kErrorBadStore, "The task folder's lock \"" + file + "\" is not a file.");
    }
    throw EServiceError(kErrorAccessDenied, e.Message());
  }
}

}  // namespace

UniqueFd TaskStore::Lock() {
  const FileRightsOf rights(owner_);
  OpenFolder();  // made when missing, and trusted
  const std::string file = folder_ + "/.lock";
  Env* env = Env::Default();
  // Polls every 50 ms until lock_timeout_ms_ passes. The message shows whole seconds rounded down,
  // so 2500 ms reads "2 seconds".
  int64_t deadline = env->MonotonicMs() + lock_timeout_ms_;
  UniqueFd fd;
  while (!TryStoreLock(file, &fd)) {
    if (env->MonotonicMs() >= deadline) {
      throw EServiceError(kErrorBusy, "The task folder \"" + folder_ +
                                          "\" is busy: another program has held its lock for " +
                                          std::to_string(lock_timeout_ms_ / 1000) +
                                          " seconds. Try again in a moment.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Own(file);
  return fd;
}

std::string TaskStore::TaskFile(const std::string& name) const {
  return folder_ + "/" + name + kTaskExt;
}
std::string TaskStore::StateFile(const std::string& name) const {
  return folder_ + "/" + name + kStateExt;
}
std::string TaskStore::RunLockFile(const std::string& name) const {
  return folder_ + "/" + name + ".run";
}
std::string TaskStore::LogFile() const { return folder_ + "/" + kLogName; }

std::vector<std::string> TaskStore::ListNames() {
  const FileRightsOf rights(owner_);
  std::vector<std::string> names;
  // A missing folder gives an empty list rather than an error.
  UniqueFd dir = OpenExistingFolder();
  if (!dir.valid()) return names;
  std::vector<DirEntry> entries;
  if (!Env::Default()->ListFolder(dir.get(), &entries)) return names;
  const size_t ext = sizeof(kTaskExt) - 1;
  for (const DirEntry& e : entries) {
    // Folders, dot names and names no longer than ".task" are skipped, so "a.task" gives "a" while
    // ".task" and ".x.task" give nothing. Sorting keeps GetTasks in name order.
    if (e.is_dir || e.name.size() <= ext || e.name[0] == '.') continue;
    if (e.name.compare(e.name.size() - ext, ext, kTaskExt) != 0) continue;
    names.push_back(e.name.substr(0, e.name.size() - ext));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool TaskStore::Exists(const std::string& name) {
  const FileRightsOf rights(owner_);
  UniqueFd dir = OpenExistingFolder();
  if (!dir.valid()) return false;
  FileInfo info = Env::Default()->StatAt(dir.get(), name + kTaskExt, false);
  // A folder named like a task file does not count as a task.
  return info.exists && !info.is_dir;
}

StoredTask TaskStore::Load(const std::string& name) {
  const FileRightsOf rights(owner_);
  // The name is checked before it becomes part of any path.
  CheckTaskName(name);
  const std::string file = TaskFile(name);
  UniqueFd dir = OpenExistingFolder();
  const FileInfo info =
      dir.valid() ? Env::Default()->StatAt(dir.get(), name + kTaskExt, false) : FileInfo();
  if (!info.exists) {
    throw EServiceError(kErrorNotFound, "The task \"" + name + "\" does not exist.");
  }
  // The file is read through the opened folder descriptor, so it is the same folder that was just
  // checked.
  StoredTask task = ParseTaskFile(ReadInStore(dir.get(), name + kTaskExt), file);
  // The file's name is the task's name; a name edited inside the file
  // cannot move the task.
  task.Name = name;
  return task;
}

int64_t TaskStore::TrustedUid() const {
  // The trusted account is the store's owner when one is set, else the effective user.
  return owner_.uid >= 0 ? owner_.uid : static_cast<int64_t>(Env::Default()->EffectiveUserId());
}

void TaskStore::CheckTrusted(int folder) {
  Env* env = Env::Default();
  const int64_t uid = TrustedUid();
  const std::string home = owner_.uid >= 0 ? owner_.home : env->AccountHome();
  const FileInfo home_info = home.empty() ? FileInfo() : env->StatAt(kCurrentFolder, home, true);
  std::string where = folder_;
  // Each folder from the store up must belong to the trusted uid or root, and must not be group or
  // other writable unless it is sticky and root-owned, as /tmp is (01777, root). A user folder
  // with mode 0775 is refused. The walk stops after the home folder; where gains "/.." per step
  // only for the message.
  VisitFolderAndAncestors(folder, [&](int, const FileInfo& info) {
    std::string why;
    if (info.uid != uid && info.uid != 0) {
      why = "belongs to another account (" + std::to_string(info.uid) + ")";
    } else if ((info.mode & 022) != 0 && !((info.mode & 01000) != 0 && info.uid == 0)) {
      why = "may be written by other accounts";
    }
    if (!why.empty()) {
      std::string shown;
      if (!env->RealPath(where, &shown)) shown = where;
      throw EServiceError(kErrorBadStore, "The task folder \"" + folder_ +
                                              "\" is not used: the folder \"" + shown + "\" " +
                                              why + ".");
    }
    where += "/..";
    return !SameFile(info, home_info);
  });
}

UniqueFd TaskStore::OpenExistingFolder() {
  if (folder_.empty()) return UniqueFd();
  UniqueFd dir;
  const Outcome opened = Env::Default()->OpenFolder(kCurrentFolder, folder_, true, &dir);
  // ENOENT yields an invalid descriptor, which callers read as no tasks; any other failure throws.
  if (opened.error_number() == ENOENT) return UniqueFd();
  if (!opened) {
    throw EServiceError(kErrorAccessDenied,
                        "Cannot open the task folder \"" + folder_ + "\": " + opened.reason());
  }
  CheckTrusted(dir.get());
  return dir;
}

std::string TaskStore::ReadInStore(int folder, const std::string& base) {
  const std::string path = folder_ + "/" + base;
  Env* env = Env::Default();
  std::unique_ptr<SequentialFile> file;
  try {
    file = env->OpenForReadAt(folder, base, path);
  } catch (const EFOpenError& e) {
    // EINVAL or ELOOP means the name is not a plain file, which is a damaged store; other errors
    // are access denied.
    throw EServiceError(
        e.ErrorNumber() == EINVAL || e.ErrorNumber() == ELOOP ? kErrorBadStore : kErrorAccessDenied,
        e.ErrorNumber() == EINVAL || e.ErrorNumber() == ELOOP
            ? "The stored task file \"" + path + "\" is not a file."
            : e.Message());
  }
  const FileInfo info = file->Info();
  // Unlike folders, a file gets no sticky exception: any group or other write bit refuses it.
  if ((info.uid != TrustedUid() && info.uid != 0) || (info.mode & 022) != 0) {
    throw EServiceError(kErrorBadStore, "The stored task file \"" + path +
                                            "\" is not used: another account may have written it.");
  }
  return ReadRest(*file);
}

void TaskStore::Save(const StoredTask& task) {
  const FileRightsOf rights(owner_);
  CheckTaskName(task.Name);
  WriteInStore(task.Name + kTaskExt, FormatTaskFile(task));
}

UniqueFd TaskStore::OpenFolder() {
  // The folder is made first, so a write can start from an empty home.
  MakeFolder();
  UniqueFd dir;
  if (const Outcome opened = Env::Default()->OpenFolder(kCurrentFolder, folder_, true, &dir);
      !opened) {
    throw EServiceError(kErrorAccessDenied,
                        "Cannot open the task folder \"" + folder_ + "\": " + opened.reason());
  }
  CheckTrusted(dir.get());
  return dir;
}

void TaskStore::RefuseLink(int dir, const std::string& base) {
  FileInfo info = Env::Default()->StatAt(dir, base, false);
  // A missing file passes; a link or folder in its place is refused, so a write cannot go through
  // it.
  if (info.is_symlink || info.is_dir) {
    throw EServiceError(kErrorBadStore,
                        "The stored task file \"" + folder_ + "/" + base + "\" is not a file.");
  }
}

void TaskStore::WriteInStore(const std::string& base, const std::string& text) {
  UniqueFd dir = OpenFolder();
  RefuseLink(dir.get(), base);
  const std::string path = folder_ + "/" + base;
  try {
    // The file is written atomically with mode 0600 and only then given to the owner.
    WriteFileAtomicallyAt(dir.get(), base, text, 0600, path);
  } catch (const Exception& e) {
    throw EServiceError(kErrorAccessDenied, e.Message());
  }
  Own(path);
}

void TaskStore::AppendLog(const std::string& text) {
  const FileRightsOf rights(owner_);
  UniqueFd dir = OpenFolder();
  RefuseLink(dir.get(), kLogName);
  // Each entry is one line, "[timestamp] text", ended with "\r\n".
  std::string line = "[" + FormatLogTimestamp(LocalNow()) + "] " + text + "\r\n";
  auto file = Env::Default()->AppendFileAt(dir.get(), kLogName, true, 0600, LogFile());
  file->Append(line.data(), line.size());
  file->Close();
}

bool TaskStore::Remove(const std::string& name) {
  const FileRightsOf rights(owner_);
  CheckTaskName(name);
  // had is taken before removal, so the result says whether a task file existed.
  bool had = Exists(name);
  UniqueFd dir = OpenFolder();
  // A task file that stays would come back at the next look: say so
  // rather than report the task deleted.
  if (const Outcome removed = Env::Default()->RemoveAt(dir.get(), name + kTaskExt, false);
      !removed && removed.error_number() != ENOENT) {
    throw EServiceError(kErrorAccessDenied, "Cannot delete the stored task file \"" +
                                                TaskFile(name) + "\": " + removed.reason());
  }
  (void)Env::Default()->RemoveAt(dir.get(), name + kStateExt, false);
  (void)Env::Default()->RemoveAt(dir.get(), name + ".run", false);
  return had;
}

RunState TaskStore::LoadState(const std::string& name) {
  const FileRightsOf rights(owner_);
  const std::string file = StateFile(name);
  UniqueFd dir = OpenExistingFolder();
  if (!dir.valid()) return RunState();
  const FileInfo info = Env::Default()->StatAt(dir.get(), name + kStateExt, false);
  // A missing file, a link or a folder in its place gives the default state.
  if (!info.exists || info.is_symlink || info.is_dir) return RunState();
  std::string text;
  try {
    text = ReadInStore(dir.get(), name + kStateExt);
  } catch (const EServiceError& e) {
    // A state another account could have written is no state to act on.
    if (e.Status() == kErrorBadStore) throw;
    // Read errors other than kErrorBadStore fall back to the default state, and so does a file
    // that fails to parse.
    return RunState();
  }
  try {
    return ParseStateFile(text, file);
  } catch (const Exception&) {
    return RunState();
  }
}

void TaskStore::SaveState(const std::string& name, const RunState& state) {
  const FileRightsOf rights(owner_);
  CheckTaskName(name);
  WriteInStore(name + kStateExt, FormatStateFile(state));
}

}  // namespace lorvant
