/*
 * Keeps one process-wide registry of named loggers, built on first use and guarded by its own
 * mutex. A name is matched without regard to case, and an unknown one gets a new logger that the
 * registry owns. The "Global" logger starts with the in-memory debug log attached, at debug level.
 */
#include "log/Log.h"

#include <strings.h>
#include <memory>
#include <utility>
#include <vector>

#include "base/Mutex.h"

namespace lorvant {
namespace {

struct Registry {
  Registry() {
    debug_log.MaxSize = 0x80000;
    debug_log.SetLevelDebug();
    loggers.emplace_back("Global", std::make_unique<TLogger>());
    loggers.back().second->AddAppender(&debug_log);
  }
  // Loggers go first (they detach their appenders), the debug log last.
  ~Registry() { loggers.clear(); }

  Mutex mutex;
  TMemoryLogAppender debug_log;
  std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> loggers GUARDED_BY(mutex);
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

TLogger* TLog::GetLogger(const std::string& name) {
  Registry& r = TheRegistry();
  MutexLock guard(&r.mutex);
  for (auto& [key, logger] : r.loggers) {
    // Case-insensitive, so "global" finds the logger made as "Global".
    if (::strcasecmp(key.c_str(), name.c_str()) == 0) return logger.get();
  }
  // The vector holds unique_ptrs, so the returned pointer stays valid when the vector later grows.
  r.loggers.emplace_back(name, std::make_unique<TLogger>());
  return r.loggers.back().second.get();
}

TLogger* TLog::Global() { return GetLogger("Global"); }

TMemoryLogAppender* TLog::DebugLog() { return &TheRegistry().debug_log; }

}  // namespace lorvant
