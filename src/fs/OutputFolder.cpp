#include "fs/OutputFolder.h"

#include <algorithm>
#include <cerrno>

#include "base/Exception.h"
#include "fs/FileUtil.h"
#include "fs/FolderGuard.h"
#include "os/Env.h"

namespace lorvant {

namespace {
// A piece of a stream (standard input, a pipe) has no source file to take
// its mode from: it is made as the usual new file is.
constexpr unsigned kStreamPieceMode = 0644;

// A piece is no more open than its source: a private file gives private
// pieces. Its read and write bits, less the umask as any new file's; a
// piece is data, never a program, whatever the source's execute bits say.
unsigned PieceModeOf(const FileInfo& source) {
  return source.exists && source.is_regular ? (source.mode & 0666) : kStreamPieceMode;
}

std::string RefusalText(const std::string& path, const std::string& reason) {
  if (reason.empty()) return "";
  return "The output folder \"" + path + "\" is " + reason + "; it is not emptied.";
}
}  // namespace

Outcome CheckOutputFolderPath(const std::string& path) {
  const std::string reason = path.empty() ? "" : ProtectedFolderReason(path);
  return reason.empty() ? Outcome() : Outcome::Refused(RefusalText(path, reason));
}

TOutputFolder::TOutputFolder(std::string path) : path_(std::move(path)) {
  Env* env = Env::Default();
  if (!env->OpenFolder(kCurrentFolder, path_, true, &fd_)) return;  // made by Prepare
  Refuse(ProtectedFolderReason(fd_.get()));
}

void TOutputFolder::Refuse(const std::string& reason) const {
  if (!reason.empty()) throw Exception(RefusalText(path_, reason));
}

TOutputFolder::~TOutputFolder() { WaitForEmptying(); }

void TOutputFolder::KeepAllButPieces(std::function<bool(const std::string&)> is_piece,
                                     std::string hint) {
  is_piece_ = std::move(is_piece);
  foreign_hint_ = std::move(hint);
}

void TOutputFolder::SelectOldPieces(std::vector<DirEntry>* entries,
                                    const std::vector<FileInfo>& keep) const {
  if (!is_piece_) return;
  Env* env = Env::Default();
  auto is_kept = [&keep](const FileInfo& info) {
    for (const FileInfo& k : keep) {
      if (k.exists && info.exists && k.device == info.device && k.inode == info.inode) return true;
    }
    return false;
  };
  std::vector<DirEntry> pieces;
  for (const DirEntry& e : *entries) {
    const FileInfo entry = env->StatAt(fd_.get(), e.name, false);
    if (!entry.exists) continue;  // gone since the listing
    std::string why;
    if (entry.is_symlink && is_kept(env->StatAt(fd_.get(), e.name, true))) {
      why = "a link to the source";
    } else if (is_kept(entry)) {
      continue;  // the source itself stays where it is
    } else if (!entry.is_regular || !is_piece_(e.name)) {
      why = "which this split does not write";
    }
    if (!why.empty()) {
      throw Exception("The output folder \"" + path_ + "\" holds \"" + e.name + "\", " + why +
                      "; nothing was changed." +
                      (foreign_hint_.empty() ? "" : " " + foreign_hint_));
    }
    pieces.push_back(e);
  }
  entries->swap(pieces);
}

void TOutputFolder::ClearOld(const std::string& name, const std::vector<FileInfo>& keep,
                             const std::atomic<bool>* stop) {
  if (!is_piece_) {
    ClearEntry(fd_.get(), name, keep, stop);
    return;
  }
  const Outcome removed = Env::Default()->RemoveAt(fd_.get(), name, false);
  if (removed || removed.error_number() == ENOENT) return;
  MutexLock lock(&mutex_);
  if (removal_error_.empty()) {
    removal_error_ =
        "Cannot delete file \"" + path_ + "/" + name + "\" of an earlier run. " + removed.reason();
    removal_errno_ = removed.error_number();
  }
}

void TOutputFolder::Prepare(const std::vector<FileInfo>& keep, const std::atomic<bool>* stop) {
  PrepareInBackground(keep, stop);
  FinishEmptying();
}

void TOutputFolder::PrepareInBackground(const std::vector<FileInfo>& keep,
                                        const std::atomic<bool>* stop) {
  if (fd_.valid()) {
    WaitForEmptying();
    keep_ = keep;
    stop_ = stop;
    std::vector<DirEntry> entries;
    if (!Env::Default()->ListFolder(fd_.get(), &entries)) return;
    SelectOldPieces(&entries, keep);
    {
      // Listed before any piece exists: a name taken from here on is a
      // piece's, never an old entry.
      MutexLock lock(&mutex_);
      old_entries_.clear();
      donors_.clear();
      for (const DirEntry& e : entries) {
        old_entries_.insert(e.name);
        if (!e.is_dir) donors_.push_back(e.name);
      }
      pieces_done_ = false;
      deletable_files_ = 0;
      pieces_made_ = 0;
    }
    emptier_.Post([this, entries = std::move(entries)] { EmptyOldEntries(entries); });
    return;
  }
  // Nothing is made in a tree no output folder may be in.
  Refuse(ProtectedFolderReason(path_));
  // Without the folder every line would fail on its own; say it once, and
  // why: most often a file of that name is in the way.
  Outcome made = ForceFolder(path_);
  if (made) made = Env::Default()->OpenFolder(kCurrentFolder, path_, true, &fd_);
  if (!made) {
    const FileInfo in_the_way = Env::Default()->Stat(path_);
    throw Exception(
        "Cannot create folder \"" + path_ + "\". " +
        (in_the_way.exists && !in_the_way.is_dir ? "A file of that name exists." : made.reason()));
  }
  // A folder that appeared meanwhile may be anything: check it as well.
  Refuse(ProtectedFolderReason(fd_.get()));
}

void TOutputFolder::EmptyOldEntries(const std::vector<DirEntry>& entries) {
  const std::atomic<bool>* stop = stop_;
  // Folders at once; old files wait for the pieces, which take them over
  // (CreatePiece), apart from those more than the pieces will need. A new
  // inode costs most when files were just deleted beside it.
  for (const bool files : {false, true}) {
    for (const DirEntry& e : entries) {
      if (e.is_dir == files) continue;
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
      {
        MutexLock lock(&mutex_);
        if (files) {
          while (!pieces_done_ && deletable_files_ <= 0) cleared_.Wait(&mutex_);
          if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
          if (old_entries_.count(e.name) == 0) continue;  // taken by a piece
          if (!pieces_done_) --deletable_files_;
        }
        if (old_entries_.erase(e.name) == 0) continue;
        clearing_ = e.name;
      }
      ClearOld(e.name, keep_, stop);
      MutexLock lock(&mutex_);
      clearing_.clear();
      cleared_.SignalAll();
    }
  }
}

void TOutputFolder::ExpectPieces(int64_t count) {
  MutexLock lock(&mutex_);
  int64_t left = 0;
  for (const std::string& name : donors_) left += old_entries_.count(name);
  deletable_files_ = std::max<int64_t>(0, left - std::max<int64_t>(0, count - pieces_made_));
  cleared_.SignalAll();
}

void TOutputFolder::WaitForEmptying() {
  {
    MutexLock lock(&mutex_);
    pieces_done_ = true;
    cleared_.SignalAll();
  }
  emptier_.Drain();
}

void TOutputFolder::FinishEmptying() {
  WaitForEmptying();
  // Thrown anew on this thread from the emptier's text and number.
  std::string error;
  int error_number = 0;
  {
    MutexLock lock(&mutex_);
    error.swap(removal_error_);
    error_number = removal_errno_;
  }
  if (!error.empty()) throw Exception(error, error_number);
}

bool TOutputFolder::ClaimOldEntry(const std::string& name) {
  MutexLock lock(&mutex_);
  while (clearing_ == name) cleared_.Wait(&mutex_);
  return old_entries_.erase(name) != 0;
}

std::string TOutputFolder::ClaimDonor() {
  MutexLock lock(&mutex_);
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return "";
  while (!donors_.empty()) {
    std::string name = std::move(donors_.back());
    donors_.pop_back();
    if (old_entries_.erase(name) != 0) return name;
  }
  return "";
}

std::unique_ptr<WritableFile> TOutputFolder::CreatePiece(const std::string& name,
                                                         const std::string& display_name,
                                                         const FileInfo& source) {
  Env* env = Env::Default();
  // An old file serves as the piece when that is safe: deleting a file and
  // creating another costs more than emptying it, and a new inode found
  // among those just deleted costs most of all. The old file of the
  // piece's name first, else one of another name, renamed.
  std::vector<FileInfo> keep = keep_;
  keep.push_back(source);
  {
    MutexLock lock(&mutex_);
    ++pieces_made_;
  }
  const std::string old = ClaimOldEntry(name) ? name : ClaimDonor();
  if (!old.empty()) {
    if (auto reused =
            env->ReuseFileAt(fd_.get(), old, name, PieceModeOf(source), keep, display_name)) {
      return reused;
    }
    ClearOld(old, keep);
  }
  // Made exclusively: an entry that came to the name since the listing
  // (a FIFO, someone's new file) is removed as an entry, never opened. The
  // name is looked at only when it is taken: a free name cannot be the
  // source, and most are free.
  try {
    return env->CreateFileAt(fd_.get(), name, true, PieceModeOf(source), display_name);
  } catch (const EFCreateError& e) {
    if (e.ErrorNumber() != EEXIST) throw;
  }
  for (int attempt = 0;; ++attempt) {
    FileInfo target = env->StatAt(fd_.get(), name, false);
    if (target.exists && target.device == source.device && target.inode == source.inode) {
      throw Exception("Output file \"" + display_name + "\" is the source file itself.");
    }
    // Only the old entries are the run's to delete when it keeps all but
    // its pieces; anything new at the name is another program's.
    if (target.exists && !target.is_dir && attempt < 2 && !is_piece_) {
      ClearEntry(fd_.get(), name, keep);
    }
    try {
      return env->CreateFileAt(fd_.get(), name, true, PieceModeOf(source), display_name);
    } catch (const EFCreateError& e) {
      if (e.ErrorNumber() != EEXIST || attempt >= 2) throw;
    }
  }
}

std::unique_ptr<WritableFile> TOutputFolder::AppendToPiece(const std::string& name,
                                                           const std::string& display_name,
                                                           const FileInfo& made, FileInfo* opened) {
  // Only the piece made is added to: one gone since is not made again
  // behind the run's back, and one put in its place is not written.
  const std::string gone = "It was removed or replaced by another program while it was written.";
  std::unique_ptr<WritableFile> file;
  try {
    file = Env::Default()->AppendFileAt(fd_.get(), name, false, 0, display_name);
  } catch (const EFCreateError& e) {
    const int err = e.ErrorNumber();
    if (err == ENOENT || err == EINVAL || err == EISDIR || err == ELOOP) {
      throw EFCreateError(display_name, gone);
    }
    throw;
  }
  *opened = file->Info();
  if (!opened->exists ||
      (made.exists && (opened->device != made.device || opened->inode != made.inode))) {
    throw EFCreateError(display_name, gone);
  }
  return file;
}

FileInfo TOutputFolder::StatEntry(const std::string& name) const {
  return Env::Default()->StatAt(fd_.get(), name, false);
}

size_t TOutputFolder::NameMax() const { return NameMaxAt(fd_.get()); }

bool TOutputFolder::RemovePiece(const std::string& name, const FileInfo& made,
                                int64_t at_most) const {
  if (!made.exists) return false;
  const FileInfo now = Env::Default()->StatAt(fd_.get(), name, false);
  return now.exists && now.device == made.device && now.inode == made.inode &&
         now.size <= at_most && Env::Default()->RemoveAt(fd_.get(), name, false);
}

}  // namespace lorvant
