// The per-user store of scheduled tasks: one readable text file per task
// ("<name>.task") and one for what the runner records ("<name>.state"), in
// one folder (by default $XDG_DATA_HOME/Lorvant/scheduler). Every file is
// replaced atomically, relative to the open folder and never through a
// link; writers serialise on the folder's lock file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/Env.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/TaskFile.h"
#include "schedcore/TaskModel.h"

namespace lorvant {

class TaskStore {
 public:
  // The folder is made (mode 0700) on the first write.
  explicit TaskStore(std::string folder);
  TaskStore(const TaskStore&) = delete;
  TaskStore& operator=(const TaskStore&) = delete;

  // GetAppDataPath() + "/Lorvant/scheduler"; "" without a home folder.
  static std::string DefaultFolder();

  const std::string& folder() const { return folder_; }

  // Gives every folder and file the store makes from now on to `owner`:
  // root keeping another account's store, whose runner runs as that
  // account and must own its files. Every file operation then runs with
  // that account's rights, so its links lead nowhere it could not write.
  void SetOwner(const UserAccount& owner) { owner_ = owner; }
  const UserAccount& owner() const { return owner_; }

  // Waits for the store's lock, at most lock_timeout_ms (ten seconds
  // unless set); held until the result goes. Throws EServiceError when
  // another program holds it longer, or when a link stands at its place.
  UniqueFd Lock();
  void SetLockTimeout(int64_t ms) { lock_timeout_ms_ = ms; }

  // Every call below reads and writes the store only when it may be
  // trusted: the folder and each one above it, up to the home of the
  // store's account (or the root), belong to that account or root and no
  // one else may write them (a sticky folder of root's, such as /tmp,
  // aside); a task or state file is read only when it is a regular file of
  // that account (or root) that no one else may write. Anything else throws
  // EServiceError saying why, so root never runs what another account put
  // in a store it was pointed at.

  // Names of the stored tasks, in byte order; none while the folder is
  // not there.
  std::vector<std::string> ListNames();
  bool Exists(const std::string& name);
  // Throws EServiceError: not found, or damaged (naming file and line).
  StoredTask Load(const std::string& name);
  // Writes the task file; throws EServiceError on a failed write, or when a
  // link (or a folder) stands at its place, which is left as it is.
  void Save(const StoredTask& task);
  // Removes the task's files; false when there was no task file. Throws
  // EServiceError when the task file is there and cannot be removed.
  bool Remove(const std::string& name);

  // The recorded state; a missing or damaged state file reads as a task
  // that has not run (and is replaced on the next write); one that may not
  // be trusted throws.
  RunState LoadState(const std::string& name);
  // Writes the state file; throws as Save does.
  void SaveState(const std::string& name, const RunState& state);
  // Appends a time-stamped line to the runner's log; throws EServiceError
  // when a link stands at its place, EFCreateError or EWriteError when the
  // write fails.
  void AppendLog(const std::string& text);

  // Paths of a task's files (name must have passed CheckTaskName).
  std::string TaskFile(const std::string& name) const;
  std::string StateFile(const std::string& name) const;
  std::string RunLockFile(const std::string& name) const;
  std::string LogFile() const;

 private:
  void MakeFolder();
  // The store's folder, open (made when missing); throws when it may not
  // be trusted.
  UniqueFd OpenFolder();
  // The store's folder, open and trusted; an invalid descriptor when it is
  // not there.
  UniqueFd OpenExistingFolder();
  // Throws EServiceError when the open folder, or one above it up to the
  // account's home or the root, may not be trusted.
  void CheckTrusted(int folder);
  // The text of base in the open folder, never through a link and only
  // from a file the store's account may trust; throws EServiceError.
  std::string ReadInStore(int folder, const std::string& base);
  // The account whose store this is: the owner, or who runs.
  int64_t TrustedUid() const;
  // Throws EServiceError naming the file when base in dir is a link or a
  // folder.
  void RefuseLink(int dir, const std::string& base);
  // Replaces base in the open store folder atomically, never through a
  // link (RefuseLink), and gives it to the owner.
  void WriteInStore(const std::string& base, const std::string& text);
  void Own(const std::string& path);

  std::string folder_;
  UserAccount owner_;
  int64_t lock_timeout_ms_ = 10000;
};

}  // namespace lorvant
