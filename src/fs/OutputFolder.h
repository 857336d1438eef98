// The folder a split writes its pieces into, held open by descriptor from
// the moment it is checked: the folder refused or accepted is the folder
// emptied and written, whatever its path comes to name meanwhile, and no
// piece is ever written through a symbolic link.
#pragma once

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Mutex.h"
#include "base/Outcome.h"
#include "base/SerialWorker.h"
#include "os/Env.h"

namespace lorvant {

// Whether a run would take path as its output folder; refused, in the
// words the run uses ("The output folder "<path>" is <reason>; it is not
// emptied."), for one that must never be emptied. Lets a window refuse
// before it asks anything.
Outcome CheckOutputFolderPath(const std::string& path);

class TOutputFolder {
 public:
  // Opens the folder path leads to (as the kernel resolves it) when it
  // exists. Throws Exception("The output folder "<path>" is <reason>; it is
  // not emptied.") for a folder that must never be emptied (FolderGuard).
  explicit TOutputFolder(std::string path);
  // Waits for an emptying still going on.
  ~TOutputFolder();
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;

  // From here on the folder may hold only the run's own kind of pieces:
  // regular files whose names is_piece takes. Prepare then refuses a
  // folder holding anything else (but the source itself, kept), or a link
  // to the source, throwing Exception("The output folder "<path>" holds
  // "<name>", <why>; nothing was changed. " + hint), and replaces only
  // those pieces; one it cannot delete makes FinishEmptying throw.
  void KeepAllButPieces(std::function<bool(const std::string&)> is_piece, std::string hint);
  // Empties the open folder (files only, keeping those in keep), or creates
  // it with its parents when it did not exist. Throws Exception("Cannot
  // create folder "<path>". <reason>") when it cannot be made or is not a
  // folder ("A file of that name exists.").
  // A set *stop ends the emptying early.
  void Prepare(const std::vector<FileInfo>& keep, const std::atomic<bool>* stop = nullptr);
  // The same, but an existing folder is emptied on a thread of its own
  // while the pieces are written: deleting many files costs about as much
  // as writing them. Its old files serve as pieces (CreatePiece); those
  // left are deleted once the pieces are made (FinishEmptying), or at once
  // when more than the pieces will need (ExpectPieces). *stop (when given)
  // must outlive the emptying.
  void PrepareInBackground(const std::vector<FileInfo>& keep, const std::atomic<bool>* stop);
  // Says how many pieces the run will make in all (an estimate will do),
  // so the old files beyond what the pieces still to come need are deleted
  // while the pieces are written.
  void ExpectPieces(int64_t count);
  // The pieces are made: clears what is left of the old entries and waits
  // until that is done (or the emptying stopped); at once when no emptying
  // was started. With KeepAllButPieces, throws Exception("Cannot delete
  // file "<path>/<name>" of an earlier run. <reason>") for an old piece
  // that stayed.
  void FinishEmptying();

  // Creates the piece `name` in the folder, never through a link; an old
  // file of that name, or else one of the other old files, may serve
  // again, emptied (Env::ReuseFileAt). Throws
  // EFCreateError naming display_name, or Exception("Output file
  // "<display_name>" is the source file itself.") when the name leads to
  // the source.
  std::unique_ptr<WritableFile> CreatePiece(const std::string& name,
                                            const std::string& display_name,
                                            const FileInfo& source);

  // Opens the piece `name` this run made earlier again, to add to its end,
  // never through a link. made: its identity when it was made; a file now
  // at the name that is another fails (nothing known: any regular file).
  // Sets *opened to the open file's facts, its size among them. Throws
  // EFCreateError naming display_name.
  std::unique_ptr<WritableFile> AppendToPiece(const std::string& name,
                                              const std::string& display_name, const FileInfo& made,
                                              FileInfo* opened);
  // The entry `name` in the folder, not followed when a link.
  FileInfo StatEntry(const std::string& name) const;
  // The longest file name the folder's file system takes, in bytes.
  size_t NameMax() const;

  // Removes the entry `name` when it is still the file made (its identity
  // as the open file reported it) and holds at most at_most bytes; nothing
  // when made is not known. Returns whether it was removed.
  bool RemovePiece(const std::string& name, const FileInfo& made,
                   int64_t at_most = INT64_MAX) const;

  const std::string& Path() const { return path_; }

 private:
  void Refuse(const std::string& reason) const;
  // With KeepAllButPieces: throws for the first of entries that is not an
  // old piece; keeps only the old pieces in entries.
  void SelectOldPieces(std::vector<DirEntry>* entries, const std::vector<FileInfo>& keep) const;
  // Clears the entry `name`: as ClearEntry does, or with KeepAllButPieces
  // by deleting the file, noting why it could not be.
  void ClearOld(const std::string& name, const std::vector<FileInfo>& keep,
                const std::atomic<bool>* stop = nullptr) EXCLUDES(mutex_);
  // Lets the emptying end, and waits for it.
  void WaitForEmptying() EXCLUDES(mutex_);
  // Whether `name` is an old entry not cleared yet, which the caller then
  // takes over; waits while the emptying is clearing it.
  bool ClaimOldEntry(const std::string& name) EXCLUDES(mutex_);
  // The emptier's work: clears the listed entries not taken by pieces.
  void EmptyOldEntries(const std::vector<DirEntry>& entries) EXCLUDES(mutex_);
  // Takes an old entry not cleared yet that may be a file, the last listed
  // first (the emptier starts at the other end); "" when none is left or
  // the emptying was stopped.
  std::string ClaimDonor() EXCLUDES(mutex_);

  std::string path_;
  UniqueFd fd_;

  // Set before the emptying starts, read only while it runs.
  std::vector<FileInfo> keep_;
  std::function<bool(const std::string&)> is_piece_;  // empty: every file may go
  std::string foreign_hint_;
  const std::atomic<bool>* stop_ = nullptr;

  Mutex mutex_;
  CondVar cleared_;  // an entry was cleared, or the emptier may delete more
  std::unordered_set<std::string> old_entries_ GUARDED_BY(mutex_);  // listed, not cleared yet
  std::vector<std::string> donors_ GUARDED_BY(mutex_);              // old entries not folders
  std::string clearing_ GUARDED_BY(mutex_);                         // the one the emptier is on
  bool pieces_done_ GUARDED_BY(mutex_) = false;                     // the rest may go
  int64_t deletable_files_ GUARDED_BY(mutex_) = 0;                  // old files no piece will need
  int64_t pieces_made_ GUARDED_BY(mutex_) = 0;
  std::string removal_error_ GUARDED_BY(mutex_);  // the first old piece that stayed
  int removal_errno_ GUARDED_BY(mutex_) = 0;      // and the system's number for it

  // Last: its thread ends before what the emptying uses goes.
  TSerialWorker emptier_{1};
};

}  // namespace lorvant
