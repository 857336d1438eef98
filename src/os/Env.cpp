#include "os/Env.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>

#include "base/Exception.h"
#include "base/Mutex.h"
#include "os/FileTakeover.h"
#include "os/PosixFile.h"

namespace lorvant {

static_assert(kCurrentFolder == AT_FDCWD);

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// A system call's result (0, or -1 with errno set) as its answer.
Outcome AnswerOf(int result) { return Outcome::FromErrno(result == 0 ? 0 : errno); }

// The process's umask as the kernel reports it (umask(2) would change it,
// for a moment, under every thread); -1 where it is not reported.
int ProcessUmask() {
  static const int mask = [] {
    UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string text(4096, '\0');
    const ssize_t n = status.valid() ? ::read(status.get(), text.data(), text.size()) : -1;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    const size_t at = text.find("\nUmask:");
    if (at == std::string::npos) return -1;
    return static_cast<int>(std::strtol(text.c_str() + at + 7, nullptr, 8));
  }();
  return mask;
}

int OpenToRead(int dir, const std::string& name, int flags, const std::string& shown,
               struct stat* st) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) throw EFOpenError(shown, errno);
  if (::fstat(fd, st) != 0) {
    const int err = errno;
    ::close(fd);
    throw EFOpenError(shown, err);
  }
  return fd;
}

// A field of the running account's entry in the password database; "" when
// it has none.
std::string OwnAccountField(char* passwd::*field) {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->*field != nullptr) {
    return found->*field;
  }
  return "";
}

class PosixEnv final : public Env {
 public:
  std::unique_ptr<SequentialFile> OpenForRead(const std::string& name) override {
    // Non-blocking, so a FIFO cannot hang the open; only regular files are
    // read (a device or pipe has no size and may never end).
    struct stat st;
    const int fd = OpenToRead(AT_FDCWD, name, O_NONBLOCK, name, &st);
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      if (S_ISDIR(st.st_mode)) throw EFOpenError(name, EISDIR);
      throw EFOpenError(name, "Not a regular file", EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return NewPosixSequentialFile(fd, name);
  }

  std::unique_ptr<SequentialFile> OpenStreamForRead(const std::string& name) override {
    // Blocking: a FIFO waits for its writer, as the one who named it means.
    struct stat st;
    const int fd = OpenToRead(AT_FDCWD, name, 0, name, &st);
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw EFOpenError(name, EISDIR);
    }
    if (S_ISREG(st.st_mode)) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      return NewPosixSequentialFile(fd, name);
    }
    return NewPosixSequentialFile(fd, name, true);
  }

  std::unique_ptr<WritableFile> OpenForAppend(const std::string& name) override {
    return OpenWrite(name, O_APPEND);
  }

  FileInfo Stat(const std::string& name) override {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return FileInfo();
    return FromStat(st);
  }

  int64_t MonotonicMs() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  int64_t WallClockNs() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }

  Outcome OpenFolder(int dir, const std::string& name, bool follow, UniqueFd* folder) override {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = ::openat(dir, name.c_str(), flags);
    if (fd < 0) return Outcome::FromErrno(errno);
    *folder = UniqueFd(fd);
    return Outcome();
  }

  FileInfo StatAt(int dir, const std::string& name, bool follow) override {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      return FileInfo();
    }
    return FromStat(st);
  }

  FileInfo StatFd(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return FileInfo();
    return FromStat(st);
  }

  Outcome ListFolder(int dir, std::vector<DirEntry>* entries) override {
    entries->clear();
    // fdopendir takes the descriptor over: give it a copy positioned at the
    // folder's start so the caller's stays open.
    int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return Outcome::FromErrno(errno);
    DIR* d = ::fdopendir(copy);
    if (d == nullptr) {
      int err = errno;
      ::close(copy);
      return Outcome::FromErrno(err);
    }
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
      std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        is_dir = ::fstatat(copy, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      entries->push_back({entry, is_dir});
    }
    int err = errno;
    ::closedir(d);
    return Outcome::FromErrno(err);
  }

  Outcome RemoveAt(int dir, const std::string& name, bool folder) override {
    return AnswerOf(::unlinkat(dir, name.c_str(), folder ? AT_REMOVEDIR : 0));
  }

  Outcome CreateFolderAt(int dir, const std::string& name) override {
    return AnswerOf(::mkdirat(dir, name.c_str(), 0755));
  }

  std::unique_ptr<WritableFile> CreateFileAt(int dir, const std::string& name, bool exclusive,
                                             unsigned mode, const std::string& shown) override {
    return OpenRegularAt(dir, name, O_CREAT | (exclusive ? O_EXCL : O_TRUNC), mode, shown);
  }

  std::unique_ptr<WritableFile> AppendFileAt(int dir, const std::string& name, bool create,
                                             unsigned mode, const std::string& shown) override {
    return OpenRegularAt(dir, name, (create ? O_CREAT : 0) | O_APPEND, mode, shown);
  }

  std::unique_ptr<SequentialFile> OpenForReadAt(int dir, const std::string& name,
                                                const std::string& shown) override {
    // Non-blocking, so a FIFO at the name cannot hang the open.
    struct stat st;
    const int fd = OpenToRead(dir, name, O_NOFOLLOW | O_NONBLOCK, shown, &st);
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      throw EFOpenError(shown, "Not a regular file", EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return NewPosixSequentialFile(fd, shown);
  }

  // Opens name in dir for writing with the extra flags, never through a
  // link; anything but a regular file is refused.
  std::unique_ptr<WritableFile> OpenRegularAt(int dir, const std::string& name, int extra,
                                              unsigned mode, const std::string& shown) {
    // Non-blocking, so a FIFO at the name fails the open instead of
    // waiting for a reader.
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | extra;
    int fd = ::openat(dir, name.c_str(), flags, mode);
    if (fd < 0 && errno == ENXIO) throw EFCreateError(shown, "Not a regular file", EINVAL);
    if (fd < 0) throw EFCreateError(shown, errno);
    struct stat st;
    // Truncating anything but a regular file (a FIFO, a device) is no write.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw EFCreateError(shown, "Not a regular file", EINVAL);
    }
    return NewPosixWritableFile(fd, shown, FromStat(st));
  }

  std::unique_ptr<WritableFile> ReuseFileAt(int dir, const std::string& name, const std::string& as,
                                            unsigned mode, const std::vector<FileInfo>& keep,
                                            const std::string& shown) override {
    // Given the permission bits a new file would get, or not reused.
    const int mask = ProcessUmask();
    if (mask < 0) return nullptr;
    const unsigned bits = mode & ~static_cast<unsigned>(mask) & 07777;
    UniqueFd fd = TakeOverFile(dir, name, as, bits, keep);
    if (!fd.valid()) return nullptr;
    // ext4 flushes a file emptied by truncation when it is next closed (a
    // safeguard for files rewritten in place without fsync), which would
    // write each piece out as it is closed. A brief open and close here
    // takes that flush while the file is still empty; a piece made anew
    // has no such flush either.
    const UniqueFd flushed(ReopenForReading(fd.get()));
    return NewPosixWritableFile(fd.Release(), shown);
  }

  Outcome RenameAt(int from_dir, const std::string& from, int to_dir,
                   const std::string& to) override {
    return AnswerOf(::renameat(from_dir, from.c_str(), to_dir, to.c_str()));
  }

  Outcome ChangeModeAt(int dir, const std::string& name, unsigned mode) override {
    return AnswerOf(::fchmodat(dir, name.c_str(), mode, 0));
  }

  Outcome SyncFolder(int dir) override { return AnswerOf(::fsync(dir)); }

  Outcome LockFile(const std::string& name, UniqueFd* lock) override {
    UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return Outcome::FromErrno(errno);
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return Outcome::FromErrno(errno);
    }
    *lock = std::move(fd);
    return Outcome();
  }

  Outcome RealPath(const std::string& name, std::string* resolved) override {
    char* path = ::realpath(name.c_str(), nullptr);
    if (path == nullptr) return Outcome::FromErrno(errno);
    *resolved = path;
    ::free(path);
    return Outcome();
  }

  std::string CurrentFolder() override {
    std::string cwd(256, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return "";
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(cwd.find('\0'));
    return cwd;
  }

  std::string GetVar(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
  }

  std::string AccountHome() override { return OwnAccountField(&passwd::pw_dir); }
  std::string AccountName() override { return OwnAccountField(&passwd::pw_name); }

  std::vector<std::string> OtherAccountHomes() override {
    std::vector<std::string> homes;
    const uid_t self = ::geteuid();
    // getpwent is not reentrant: one walk at a time in this process.
    static Mutex walk;
    MutexLock lock(&walk);
    ::setpwent();
    while (const struct passwd* pw = ::getpwent()) {
      if (pw->pw_uid != self && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') {
        homes.emplace_back(pw->pw_dir);
      }
    }
    ::endpwent();
    return homes;
  }

  unsigned EffectiveUserId() override { return ::geteuid(); }

  std::string ExecutablePath() override {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
    buf.resize(static_cast<size_t>(n));
    return buf;
  }

  bool KernelInfo(std::string* sysname, std::string* release, std::string* machine) override {
    struct utsname uts;
    if (::uname(&uts) != 0) return false;
    *sysname = uts.sysname;
    *release = uts.release;
    *machine = uts.machine;
    return true;
  }

  void RandomBytes(void* buf, size_t n) override {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
      ssize_t got = ::getrandom(p, n, 0);
      if (got <= 0) break;
      p += got;
      n -= static_cast<size_t>(got);
    }
    if (n > 0) {  // no entropy source: still unique enough for temporary names
      static std::atomic<uint64_t> counter{0};
      std::mt19937_64 gen(static_cast<uint64_t>(MonotonicMs()) ^ (counter++ << 32) ^ ::getpid());
      while (n-- > 0) *p++ = static_cast<unsigned char>(gen());
    }
  }

 private:
  std::unique_ptr<WritableFile> OpenWrite(const std::string& name, int mode) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644);
    if (fd < 0) throw EFCreateError(name, errno);
    return NewPosixWritableFile(fd, name);
  }
};

PosixEnv* RealEnv() {
  static PosixEnv env;
  return &env;
}

std::atomic<Env*> current_env{nullptr};

}  // namespace

size_t SequentialFile::ReadAt(char*, size_t, int64_t) {
  throw EReadError("Stream read error: positioned reads are not supported");
}

Env* Env::Default() {
  Env* env = current_env.load(std::memory_order_acquire);
  return env != nullptr ? env : RealEnv();
}

Env* Env::SetDefault(Env* env) {
  Env* previous = current_env.exchange(env, std::memory_order_acq_rel);
  return previous != nullptr ? previous : RealEnv();
}

std::string ReadWholeFile(const std::string& name) {
  auto file = Env::Default()->OpenForRead(name);
  return ReadRest(*file);
}

size_t NameMaxAt(int dir) {
  const long max = ::fpathconf(dir, _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void VisitFolderAndAncestors(int dir,
                             const std::function<bool(int fd, const FileInfo& info)>& visit) {
  Env* env = Env::Default();
  UniqueFd here;
  if (!env->OpenFolder(dir, ".", true, &here)) return;
  FileInfo info = env->StatFd(here.get());
  while (info.exists && visit(here.get(), info)) {
    UniqueFd parent;
    if (!env->OpenFolder(here.get(), "..", true, &parent)) return;
    const FileInfo above = env->StatFd(parent.get());
    if (SameFile(above, info)) return;  // the root is its own parent
    here = std::move(parent);
    info = above;
  }
}

std::string ReadRest(SequentialFile& file) {
  std::string data;
  char buf[65536];
  while (size_t n = file.Read(buf, sizeof(buf))) data.append(buf, n);
  return data;
}

size_t ReadFully(SequentialFile& file, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    size_t r = file.Read(buf + got, n - got);
    if (r == 0) break;
    got += r;
  }
  return got;
}

}  // namespace lorvant
