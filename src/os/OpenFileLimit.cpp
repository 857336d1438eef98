/*
 * Raises the soft open-file limit on construction and puts it back on destruction; old_ is set
 * only after setrlimit succeeds, so otherwise the destructor restores nothing.
 */
#include "os/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace lorvant {

TOpenFileLimit::TOpenFileLimit(int64_t want) {
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
  limit_ = now.rlim_cur == RLIM_INFINITY ? want : static_cast<int64_t>(now.rlim_cur);
  if (limit_ >= want) return;
  rlimit raised = now;
  // Example: want 65536 with soft 1024 and hard 4096 gives 4096; an unlimited hard limit gives
  // want itself.
  raised.rlim_cur = now.rlim_max == RLIM_INFINITY
                        ? static_cast<rlim_t>(want)
                        : std::min(static_cast<rlim_t>(want), now.rlim_max);
  if (raised.rlim_cur <= now.rlim_cur || ::setrlimit(RLIMIT_NOFILE, &raised) != 0) return;
  old_ = static_cast<int64_t>(now.rlim_cur);
  limit_ = static_cast<int64_t>(raised.rlim_cur);
}

TOpenFileLimit::~TOpenFileLimit() {
  if (old_ < 0) return;
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
  now.rlim_cur = static_cast<rlim_t>(old_);
  ::setrlimit(RLIMIT_NOFILE, &now);
}

}  // namespace lorvant
