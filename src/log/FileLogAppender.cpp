#include "log/FileLogAppender.h"

#include "base/Mutex.h"
#include "os/Clock.h"
#include "os/Env.h"

namespace lorvant {

void WriteLogLine(const std::string& file_name, const std::string& text) {
  if (file_name.empty()) return;
  static Mutex log_file_lock;  // one line at a time into any log file
  MutexLock guard(&log_file_lock);
  std::string line = "[" + FormatLogTimestamp(LocalNow()) + "] " + text + "\r\n";
  // A run's log names its files and folders: made for the user alone.
  auto file = Env::Default()->AppendFileAt(kCurrentFolder, file_name, true, 0600, file_name);
  file->Append(line.data(), line.size());
  file->Close();
}

}  // namespace lorvant
