/*
 * Implements the runner's shell commands over TaskService and the removal of runner lines from
 * crontabs. RunSchedulerCommand makes sure the cron daemon runs, connects, opens the root folder
 * and dispatches on args[0] and the argument count; RemoveRunnerLines edits each crontab it
 * reaches and keeps going past failures.
 */
#include "schedcore/SchedulerCli.h"

#include <cstdio>

#include "os/Env.h"
#include "schedcore/Crontab.h"
#include "schedcore/CrontabBlock.h"
#include "schedcore/SchedSystem.h"
#include "schedcore/SchedUtils.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/TaskService.h"
#include "schedcore/TriggerRecord.h"

namespace lorvant {
namespace {

const char* StateName(int state) {
  switch (state) {
    case kStateDisabled:
      return "disabled";
    case kStateQueued:
      return "queued";
    case kStateReady:
      return "ready";
    case kStateRunning:
      return "running";
    default:
      return "unknown";
  }
}

std::string Hex(uint32_t v) {
  char buf[16];
  // Upper-case hex without padding, e.g. 0x41303 for kStatusReady.
  std::snprintf(buf, sizeof(buf), "0x%X", v);
  return buf;
}

// The users cron keeps a crontab for (Debian's cron: one file per user).
std::vector<std::string> UsersWithCrontabs() {
  std::vector<std::string> users;
  UniqueFd folder;
  if (!Env::Default()->OpenFolder(kCurrentFolder, "/var/spool/cron/crontabs", true, &folder)) {
    return users;
  }
  std::vector<DirEntry> entries;
  if (!Env::Default()->ListFolder(folder.get(), &entries)) return users;
  for (const DirEntry& e : entries) {
    // Folders and dot-files are skipped; an unreadable spool gives no users, so nothing is
    // removed.
    if (!e.is_dir && !e.name.empty() && e.name[0] != '.') users.push_back(e.name);
  }
  return users;
}

}  // namespace

int RemoveRunnerLines(const std::string& runner, std::string* out) {
  // "" stands for the current user's crontab.
  std::vector<std::string> users = {""};
  if (Env::Default()->EffectiveUserId() == 0 && Env::Default()->GetVar("LORVANT_CRONTAB").empty()) {
    users = UsersWithCrontabs();
  }
  int rc = 0;
  for (const std::string& user : users) {
    const std::string who = user.empty() ? "this user" : "user " + user;
    try {
      std::unique_ptr<CrontabAccess> crontab = OpenCrontab(user);
      const std::string text = crontab->Read();
      int removed = 0;
      const std::string kept = WithoutRunnerBlocks(text, runner, &removed);
      // Crontabs with no runner lines are not rewritten.
      if (removed == 0) continue;
      crontab->Write(kept);
      *out += "Removed " + std::to_string(removed) + " crontab line" + (removed == 1 ? "" : "s") +
              " calling " + runner + " from the crontab of " + who + ".\n";
    } catch (const Exception& e) {
      *out += "The crontab of " + who + " is left as it was: " + e.Message() + "\n";
      rc = 1;
    }
  }
  return rc;
}

std::string DisplayDateTime(double value) {
  if (value == 0) return "never";
  std::string iso = DateTimeToIso(value);
  // A non-zero value always gives the 19-character ISO form, so index 10 is its 'T'.
  iso[10] = ' ';
  return iso;
}

int RunSchedulerCommand(const std::vector<std::string>& args, std::string* out) {
  TaskService service;
  if (!service.service()->EnsureRunning()) throw ESchedulerError(kServiceNotRunning);
  service.Connect("", "", "", "");
  std::shared_ptr<TaskFolder> folder = service.GetFolder("");
  // args must not be empty: args[0] is read unchecked.
  const std::string& command = args[0];
  // schedule takes name, time and program, then optional arguments and working folder: four to six
  // words with the command.
  if (command == "schedule" && args.size() >= 4 && args.size() <= 6) {
    TDateTime when;
    if (args[2] == "next-minute") {
      int64_t now = NowSeconds();
      // Moves to the next whole minute: now 125 gives 120+60 = 180; a time already on a minute
      // still moves a full minute on.
      when = EpochToDateTime(now - now % 60 + 60);
    } else {
      // The seconds are appended because IsoToDateTime needs all 19 characters of
      // yyyy-mm-ddThh:nn:ss.
      when = IsoToDateTime(args[2] + ":00");
      if (when == 0) {
        *out = "\"" + args[2] + "\" is not a time in the form yyyy-mm-ddThh:nn.\n";
        return 2;
      }
    }
    TaskDefinitionPtr def = service.NewTask(0);
    TriggerDef trigger;
    trigger.Type = kTriggerTime;
    trigger.StartBoundary = DateTimeToIso(when);
    def->Triggers.push_back(trigger);
    ActionDef action;
    action.Path = args[3];
    if (args.size() > 4) action.Arguments = args[4];
    if (args.size() > 5) action.WorkingDirectory = args[5];
    def->Actions.push_back(action);
    folder->RegisterTaskDefinition(args[1], def, kTaskCreateOrUpdate, "", "", 3, "");
    *out = "Task \"" + args[1] + "\" scheduled: " + DescribeServiceTrigger(trigger) + "\n";
    return 0;
  }
  if (command == "show" && args.size() == 2) {
    RegisteredTaskPtr task = folder->GetTask(args[1]);
    *out = "Task:       " + task->Name() + "\n" + "State:      " + StateName(task->State()) + "\n" +
           "Last run:   " + DisplayDateTime(task->LastRunTime()) + "\n" +
           "Exit code:  " + Hex(task->LastTaskResult()) + "\n" +
           "Next run:   " + DisplayDateTime(task->NextRunTime()) + "\n";
    return 0;
  }
  if (command == "remove" && args.size() == 2) {
    folder->DeleteTask(args[1], 0);
    *out = "Task \"" + args[1] + "\" deleted.\n";
    return 0;
  }
  *out = "Bad arguments for \"" + command + "\".\n";
  return 2;
}

}  // namespace lorvant
