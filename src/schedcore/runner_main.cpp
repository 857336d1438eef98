// lorvant-runner: what cron, the desktop's autostart entry, the session
// watcher and demand starts call to run a scheduled task; the session
// watcher itself; and a few commands to schedule, show and remove a task
// from a shell.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "os/SystemInfo.h"
#include "os/VersionUtil.h"
#include "schedcore/CrontabBlock.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerCli.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/SessionWatcher.h"
#include "schedcore/TaskRunner.h"

namespace {

// Printed to standard output with exit 0 when asked for by --help or -h, and to standard error
// with exit 2 when the command or its number of words is not recognised.
const char kUsage[] =
    "Usage:\n"
    "  lorvant-runner fire STORE TASK TRIGGER   run TASK when its trigger is due (cron)\n"
    "  lorvant-runner fire-hex STORE TASK TRIGGER\n"
    "                                           the same, STORE and TASK in hexadecimal\n"
    "  lorvant-runner event EVENT STORE [TASK]  run the tasks of an event: logon, boot, idle,\n"
    "                                           connect, disconnect, lock or unlock\n"
    "  lorvant-runner session STORE             at logon: its tasks, then the session watcher\n"
    "  lorvant-runner watch STORE               follow this desktop session's events\n"
    "  lorvant-runner now STORE TASK            run TASK now\n"
    "  lorvant-runner schedule TASK WHEN PROGRAM [ARGUMENTS [FOLDER]]\n"
    "                                           WHEN is \"next-minute\" or yyyy-mm-ddThh:nn\n"
    "  lorvant-runner show TASK                 state, last run, exit code, next run\n"
    "  lorvant-runner remove TASK               delete TASK and its crontab lines\n"
    "  lorvant-runner uninstall [RUNNER]        remove the crontab lines that call RUNNER (this\n"
    "                                           runner): every user's when run as root\n";

// The trigger number of a crontab line; -1 when it is not one.
int TriggerIndex(const std::string& text) {
  // Returns -1 unless the whole text is a non-negative decimal number: "3" gives 3, while "3x"
  // stops early, "-1" is negative and a number too large for int fails, so each of them gives -1.
  int index = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (ec != std::errc() || end != text.data() + text.size() || index < 0) return -1;
  return index;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own name is left out, so args[0] is the command word.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Asked for, the usage is the answer: standard output, exit 0.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("lorvant-runner %s\n",
                lorvant::GetFileVersionString(lorvant::GetExeName()).c_str());
    return 0;
  }
  try {
    if (args.size() == 4 && (args[0] == "fire" || args[0] == "fire-hex")) {
      std::string store = args[1], task = args[2];
      int index = TriggerIndex(args[3]);
      // When either hex word does not decode, the index is forced to -1 so that the error report
      // below also covers this case.
      if (args[0] == "fire-hex" &&
          (!lorvant::FromCronHex(args[1], &store) || !lorvant::FromCronHex(args[2], &task))) {
        index = -1;
      }
      // The message quotes the words exactly as cron passed them, not the decoded ones, and exit 2
      // marks words that are not a task's.
      if (index < 0) {
        std::fprintf(stderr, "The crontab line's words \"%s\" \"%s\" \"%s\" are not a task's.\n",
                     args[1].c_str(), args[2].c_str(), args[3].c_str());
        return 2;
      }
      lorvant::SchedulerService service(store);
      // The runner's result becomes the process exit code.
      return lorvant::TaskRunner(&service).Fire(task, index);
    }
    if ((args.size() == 3 || args.size() == 4) && args[0] == "event") {
      lorvant::SchedulerService service(args[2]);
      // Without a fourth word the task is passed as "", which is the form used when no single task
      // is named.
      return lorvant::TaskRunner(&service).Event(args[1], args.size() == 4 ? args[3] : "");
    }
    if (args.size() == 2 && (args[0] == "session" || args[0] == "watch")) {
      lorvant::SchedulerService service(args[1]);
      // The same store argument leads to either the logon start or the watcher alone.
      return args[0] == "session" ? lorvant::StartSession(&service)
                                  : lorvant::WatchSession(&service);
    }
    if (args.size() == 3 && args[0] == "now") {
      lorvant::SchedulerService service(args[1]);
      return lorvant::TaskRunner(&service).RunNow(args[2]);
    }
    if (!args.empty() && args[0] == "uninstall" && args.size() <= 2) {
      std::string out;
      // Without a RUNNER argument, the lines removed are the ones that call this executable's own
      // name.
      const int rc =
          lorvant::RemoveRunnerLines(args.size() == 2 ? args[1] : lorvant::GetExeName(), &out);
      std::fputs(out.c_str(), stdout);
      return rc;
    }
    if (!args.empty() && (args[0] == "schedule" || args[0] == "show" || args[0] == "remove")) {
      std::string out;
      int rc = lorvant::RunSchedulerCommand(args, &out);
      // The command's text goes to standard error when it failed, so a shell caller can tell the
      // two apart.
      std::fputs(out.c_str(), rc == 0 ? stdout : stderr);
      return rc;
    }
  } catch (const lorvant::Exception& e) {
    // An exception reaching this point is reported as one line on standard error with exit 1, kept
    // apart from exit 2 for wrong usage.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Reached by an unknown command, or by a known one with the wrong number of words.
  std::fputs(kUsage, stderr);
  return 2;
}
