// Test support for runs under the real cron daemon: starts one when none
// runs (root only) and stops only what it started, or says why it cannot.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schedcore/CronDaemon.h"
#include "schedcore/SchedSystem.h"
#include "support/TestEnv.h"

namespace lorvant::test {

class CronDaemon {
 public:
  CronDaemon() {
    if (::geteuid() != 0) {
      unavailable_ = "cron's end-to-end run needs root here";
    } else if (SchedSystem::Default()->FindProgram("crontab").empty()) {
      unavailable_ = "no crontab command is installed (scripts/setup installs cron)";
    } else if (!CronDaemonPids().empty()) {
      return;
    } else if (SchedSystem::Default()->StartCron()) {
      started_ = CronDaemonPids();
    } else {
      unavailable_ = "the cron daemon is not running and cannot be started";
    }
  }
  // Waits for what it stopped to be gone, so that a test right after this
  // one never takes a dying daemon for a running one.
  ~CronDaemon() {
    for (pid_t pid : started_) ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      const std::vector<pid_t> running = CronDaemonPids();
      bool gone = true;
      for (pid_t pid : started_) {
        gone = gone && std::find(running.begin(), running.end(), pid) == running.end();
      }
      if (gone) break;
      ::usleep(50000);
    }
  }
  CronDaemon(const CronDaemon&) = delete;
  CronDaemon& operator=(const CronDaemon&) = delete;
  // Why no run under cron can be made here; empty when one can.
  const std::string& unavailable() const { return unavailable_; }

 private:
  std::string unavailable_;
  std::vector<pid_t> started_;
};

}  // namespace lorvant::test
