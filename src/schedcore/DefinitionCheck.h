// Whether a task can run as written, asked before anything is stored: a
// definition that could never run (a program that cannot be started with
// its arguments, a single start that has passed, a trigger kind that never
// fires here, values the store cannot keep) is refused with the reason,
// instead of being scheduled and failing only in the runner's log.
#pragma once

#include <cstdint>
#include <string>

#include "base/Outcome.h"
#include "schedcore/TaskModel.h"

namespace lorvant {

// Whether the task can be stored and run as written at `now` (seconds since
// the epoch); refused with why, a sentence the windows show as it is.
Outcome CheckStoredTask(const StoredTask& task, int64_t now);

}  // namespace lorvant
