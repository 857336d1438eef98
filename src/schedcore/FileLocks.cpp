/*
 * Takes exclusive flock locks on named files, either with one attempt that does not block or by
 * retrying until a deadline. A lock that is taken is held through the descriptor moved into *lock.
 */
#include "schedcore/FileLocks.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <thread>

#include "base/Exception.h"

namespace lorvant {

bool TryLockFile(const std::string& name, UniqueFd* lock) {
  UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) throw EFOpenError(name, errno);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    throw EFOpenError(name, errno);
  }
  *lock = std::move(fd);
  return true;
}

bool WaitLockFile(const std::string& name, int64_t timeout_ms, UniqueFd* lock) {
  int64_t deadline = Env::Default()->MonotonicMs() + timeout_ms;
  while (!TryLockFile(name, lock)) {
    if (Env::Default()->MonotonicMs() >= deadline) return false;
    // Polls every 200 ms, so the wait can overrun timeout_ms by up to one interval. A timeout of 0
    // makes exactly one attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace lorvant
