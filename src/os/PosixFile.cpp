#include "os/PosixFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/Exception.h"
#include "os/FileLease.h"

namespace lorvant {

FileInfo FromStat(const struct stat& st) {
  FileInfo info;
  info.exists = true;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_symlink = S_ISLNK(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  return info;
}

int ReopenForReading(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int again = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (again < 0) return -1;
  struct stat a, b;
  if (::fstat(again, &a) != 0 || ::fstat(fd, &b) != 0 || a.st_dev != b.st_dev ||
      a.st_ino != b.st_ino) {
    ::close(again);
    return -1;
  }
  return again;
}

namespace {

class PosixSequentialFile final : public SequentialFile {
 public:
  // stream: a pipe, FIFO or device, read in order only.
  PosixSequentialFile(int fd, std::string name, bool stream = false)
      : fd_(fd), name_(std::move(name)), stream_(stream) {}
  ~PosixSequentialFile() override { ::close(fd_); }
  PosixSequentialFile(const PosixSequentialFile&) = delete;
  PosixSequentialFile& operator=(const PosixSequentialFile&) = delete;

  size_t Read(char* buf, size_t n) override {
    while (true) {
      ssize_t r = ::read(fd_, buf, n);
      if (r >= 0) {
        read_ += r;
        if (drop_lag_ >= 0 && read_ - dropped_ >= drop_lag_ + kDropStep) {
          // Whole steps only: a large page that straddles the end of one
          // range would never lie wholly within either and would stay.
          const int64_t from = dropped_;
          dropped_ = (read_ - drop_lag_) / kDropStep * kDropStep;
          ::posix_fadvise(fd_, from, dropped_ - from, POSIX_FADV_DONTNEED);
        }
        return static_cast<size_t>(r);
      }
      if (errno != EINTR) throw EReadError(name_, errno);
    }
  }

  FileInfo Info() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return FileInfo();
    return FromStat(st);
  }

  bool SupportsReadAt() const override { return !stream_; }
  bool ServerSideCopies() const override {
    struct statfs fs;
    if (stream_ || ::fstatfs(fd_, &fs) != 0) return false;
    constexpr __fsword_t kSmb2Magic = 0xFE534D42;  // not in every <linux/magic.h>
    return fs.f_type == NFS_SUPER_MAGIC || fs.f_type == kSmb2Magic || fs.f_type == CIFS_SUPER_MAGIC;
  }
  size_t ReadAt(char* buf, size_t n, int64_t offset) override {
    if (stream_) return SequentialFile::ReadAt(buf, n, offset);
    while (true) {
      ssize_t r = ::pread(fd_, buf, n, offset);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw EReadError(name_, errno);
    }
  }
  std::unique_ptr<SequentialFile> Reopen() override;
  bool InMemory(int64_t offset) override {
    if (stream_) return true;
    // Asked of the page cache itself: a read that may not wait would still
    // start reading the page in, and a cold file would seem warm.
    static const long page = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd_,
                       offset / page * page);
    if (map == MAP_FAILED) return true;
    unsigned char in = 1;
    if (::mincore(map, static_cast<size_t>(page), &in) != 0) in = 1;
    ::munmap(map, static_cast<size_t>(page));
    return (in & 1) != 0;
  }
  void DropBehind(int64_t lag) override {
    if (!stream_) drop_lag_ = std::max<int64_t>(0, lag);
  }
  bool Hold() override { return !stream_ && TakeLease(fd_, F_RDLCK); }
  bool HoldWanted() override { return LeaseWanted(fd_); }
  void Unhold() override { GiveBackLease(fd_); }
  int fd() const { return fd_; }

 private:
  // Pages are dropped in steps, not after every read.
  static constexpr int64_t kDropStep = 4 << 20;

  int fd_;
  std::string name_;
  const bool stream_;
  int64_t read_ = 0;       // bytes Read has read
  int64_t dropped_ = 0;    // the page cache was told to drop [0, dropped_)
  int64_t drop_lag_ = -1;  // none are dropped
};

class PosixWriteBack final : public WriteBack {
 public:
  explicit PosixWriteBack(UniqueFd fd) : fd_(std::move(fd)) {}
  void Start() override { ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

 private:
  UniqueFd fd_;
};

class PosixWritableFile final : public WritableFile {
 public:
  // Without what its opening saw, Info asks the system.
  PosixWritableFile(int fd, std::string name) : fd_(fd), name_(std::move(name)), written_(true) {}
  PosixWritableFile(int fd, std::string name, const FileInfo& opened)
      : fd_(fd), name_(std::move(name)), info_(opened) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  FileInfo Info() override {
    // Asked again only after a write: what the open saw still holds until
    // then, and a run that opens many files asks after each opening.
    if (!written_) return info_;
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return FileInfo();
    info_ = FromStat(st);
    written_ = false;
    return info_;
  }

  bool CutBack(int64_t size) override {
    if (fd_ < 0) return false;
    written_ = true;
    int rc;
    do {
      rc = ::ftruncate(fd_, size);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
  }

  void StartWriteBack() override {
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  std::unique_ptr<WriteBack> WriteBackLater() override {
    if (fd_ < 0) return nullptr;
    // The same file opened anew, not a duplicate: a write error still
    // reaches this file's own close, whichever handle is closed first.
    int fd = ReopenForReading(fd_);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixWriteBack>(UniqueFd(fd));
  }

  void Append(const char* data, size_t n) override {
    written_ = true;
    while (n > 0) {
      ssize_t w = ::write(fd_, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      if (w == 0) Fail(ENOSPC);
      data += w;
      n -= static_cast<size_t>(w);
    }
  }

  void Sync() override {
    if (::fsync(fd_) != 0) Fail(errno);
  }

  void Close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(errno);
  }

  size_t CopyFrom(SequentialFile& source, int64_t offset, size_t n) override {
    auto* from = dynamic_cast<PosixSequentialFile*>(&source);
    if (from == nullptr || n == 0) return 0;
    written_ = true;
    while (true) {
      loff_t in = offset;
      ssize_t r = ::copy_file_range(from->fd(), &in, fd_, nullptr, n, 0);
      if (r >= 0) return static_cast<size_t>(r);  // 0: the source ends early
      if (errno == EINTR) continue;
      // Another file system, or one that cannot copy: the caller copies.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF) {
        return 0;
      }
      Fail(errno);
    }
  }

 private:
  [[noreturn]] void Fail(int err) {
    throw EWriteError("Cannot write to file \"" + name_ + "\". " + SystemErrorText(err), err);
  }

  int fd_;
  std::string name_;
  FileInfo info_;
  bool written_ = false;
};

// Opens name in dir for reading with the extra flags and gives what it is
// in *st; throws EFOpenError naming `shown`.

}  // namespace

std::unique_ptr<SequentialFile> PosixSequentialFile::Reopen() {
  if (stream_) return nullptr;
  int fd = ReopenForReading(fd_);
  if (fd < 0) return nullptr;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return std::make_unique<PosixSequentialFile>(fd, name_);
}

std::unique_ptr<SequentialFile> NewPosixSequentialFile(int fd, std::string name, bool stream) {
  return std::make_unique<PosixSequentialFile>(fd, std::move(name), stream);
}

std::unique_ptr<WritableFile> NewPosixWritableFile(int fd, std::string name) {
  return std::make_unique<PosixWritableFile>(fd, std::move(name));
}

std::unique_ptr<WritableFile> NewPosixWritableFile(int fd, std::string name,
                                                   const FileInfo& opened) {
  return std::make_unique<PosixWritableFile>(fd, std::move(name), opened);
}

}  // namespace lorvant
