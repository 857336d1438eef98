/*
 * Exercises TaskRunner against a FakeSchedSystem whose clock the tests set, with the crontab a
 * file in a temporary folder named by LORVANT_CRONTAB and the Berlin zone in force. Tasks are
 * registered through SchedulerService and then started by Fire for a crontab call, by RunNow on
 * demand, or by Event for named events. Results are checked through the run state, the store's
 * log, the crontab lines and the output of a script that records its arguments. Processes run for
 * real unless a test fakes them; the fake's hooks then advance the clock, set exit codes or
 * request stops at chosen points. The argument splitter, the launch command and the runner program
 * itself are checked too.
 */
#include "schedcore/TaskRunner.h"

#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fs/FileUtil.h"
#include "schedcore/CrontabBlock.h"
#include "schedcore/SchedTestSupport.h"
#include "schedcore/SchedulerErrors.h"

namespace lorvant {
namespace {

// Quotes group and join pieces of a word, but nothing is expanded: 'it''s' is two adjacent quoted
// pieces forming its, a backslash escapes a quote only inside double quotes, and "" gives one
// empty word. An unclosed quote or a line break throws ETaskError.
TEST(TaskRunnerArgumentsTest, SplitWithoutExpandingAnything) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"task=\"/my docs/a.sft\" logfile=x", {"task=/my docs/a.sft", "logfile=x"}},
      {"'it''s' \"say \\\"hi\\\"\"", {"its", "say \"hi\""}},
      {"$HOME `id` $(id) *", {"$HOME", "`id`", "$(id)", "*"}},
      {"\"\"", {""}},
      {"a\\b", {"a\\b"}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(SplitArguments(text), words) << text;
  for (const char* bad : {"\"open", "'open", "a\nb"}) {
    EXPECT_THROW(SplitArguments(bad), ETaskError) << bad;
  }
}

class TaskRunnerTest : public ::testing::Test {
 protected:
  // The working folder's name holds a blank, a dollar sign and backticks, so every run in it shows
  // that the folder is passed exactly as it is.
  TaskRunnerTest()
      : dir_(test::MakeTempDir("runner")),
        folder_(dir_ + "/work $dir `x`"),
        crontab_var_("LORVANT_CRONTAB", (dir_ + "/crontab").c_str()),
        svc_(dir_ + "/store"),
        runner_(&svc_) {
    ::mkdir(folder_.c_str(), 0755);
    // Writes its arguments, one a line, into args.out in its folder, and
    // ends with the exit code in the file "code" beside it when there is one.
    script_ = dir_ + "/args.sh";
    // args.out is a relative path, so it lands in the action's working folder; the file code, when
    // present, sets the exit status.
    test::WriteBytes(script_,
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> args.out\n"
                     "[ -f code ] && exit $(cat code)\nexit 0\n");
    ::chmod(script_.c_str(), 0755);
    // This is twenty seconds after the daily 09:30 occurrence, still within its minute.
    sys_.SetLocal(2024, 3, 4, 9, 30, 20);
  }

  // Builds a daily task whose single action is the recording script, run in the odd-named folder.
  StoredTask Task(const std::string& name, const std::string& arguments) {
    StoredTask t = test::DailyTask(name);
    ActionDef& a = t.Definition.Actions[0];
    a.Path = script_;
    a.Arguments = arguments;
    a.WorkingDirectory = folder_;
    return t;
  }

  // Returns only the lines in this store's block of the crontab.
  std::vector<std::string> Lines() {
    return CrontabBlockLines(test::ReadBytes(dir_ + "/crontab"), StoreMark(dir_ + "/store"));
  }
  // Fakes every process; each ends with the next of codes (the last one
  // repeating) after taking `minutes` of the clock.
  void FakeProcesses(std::vector<int> codes, int64_t minutes = 0) {
    sys_.fake_processes = true;
    sys_.on_process = [this, codes, minutes](const ProcessSpec&) {
      // RunProcess records the spec before this hook runs, so the count is this process's number.
      // With codes {2, 0}, the first process gets 2 and the second and any later one get 0.
      size_t n = std::min(sys_.processes.size(), codes.size()) - 1;
      sys_.process_result.exit_code = codes[n];
      // Each faked action takes its minutes of the clock, which the time limit tests rely on.
      sys_.now += minutes * 60;
    };
  }

  std::string Output() { return test::ReadBytes(folder_ + "/args.out"); }
  std::string Log() { return test::ReadBytes(svc_.store().LogFile()); }

  std::string dir_, folder_, script_;
  test::ScopedEnvVar crontab_var_;
  test::ScopedTimeZone zone_{test::kBerlin};
  // Declared before svc_ and runner_, so the fake's clock and system scope exist when those are
  // built and outlive them; zone_ comes first, so the zone is already set.
  test::FakeSchedSystem sys_;
  SchedulerService svc_;
  TaskRunner runner_;
};

TEST_F(TaskRunnerTest, ADueTriggerRunsOnceAndItsRunIsRecorded) {
  // Registered the day before, so the occurrence on 4 March is still to come.
  sys_.SetLocal(2024, 3, 3, 12, 0);
  svc_.Register(Task("daily", "one two"));
  sys_.SetLocal(2024, 3, 4, 9, 30, 20);
  EXPECT_EQ(runner_.Fire("daily", 0), 0);
  EXPECT_EQ(Output(), "one\ntwo\n");
  RunState s = svc_.store().LoadState("daily");
  EXPECT_EQ(s.LastRunTime, sys_.now);
  EXPECT_EQ(s.LastResult, 0u);
  EXPECT_FALSE(s.Running);
  // cron's second call, an hour after, and a repeated call: nothing.
  sys_.SetLocal(2024, 3, 4, 10, 30);
  // Both later calls find the 4 March occurrence already recorded as run, so the output keeps a
  // single run.
  EXPECT_EQ(runner_.Fire("daily", 0), 0);
  sys_.SetLocal(2024, 3, 4, 9, 36);
  EXPECT_EQ(runner_.Fire("daily", 0), 0);
  EXPECT_EQ(Output(), "one\ntwo\n");
  TaskStatus status = svc_.StatusOf("daily", svc_.store().Load("daily").Definition);
  // With today's run done, the next run is 5 March at 09:30.
  EXPECT_EQ(test::LocalText(status.NextRunTime), "2024-03-05 09:30:00");
}

TEST_F(TaskRunnerTest, TheTriggersOwnConditionsDecide) {
  sys_.SetLocal(2024, 3, 1, 0, 0);
  StoredTask t = Task("every other day", "x");
  t.Definition.Triggers[0].DaysInterval = 2;  // 1, 3, 5 March
  svc_.Register(t);
  sys_.SetLocal(2024, 3, 4, 9, 30, 5);
  // 4 March is not among the two-day steps from 1 March, so nothing runs even at the trigger's
  // time.
  EXPECT_EQ(runner_.Fire("every other day", 0), 0);
  EXPECT_EQ(Output(), "");
  sys_.SetLocal(2024, 3, 5, 9, 30, 5);
  EXPECT_EQ(runner_.Fire("every other day", 0), 0);
  EXPECT_EQ(Output(), "x\n");
}

TEST_F(TaskRunnerTest, MissedRunsWaitForStartWhenAvailable) {
  sys_.SetLocal(2024, 3, 1, 0, 0);
  StoredTask t = Task("catch up", "late");
  svc_.Register(t);
  // The call comes an hour and a half late; without StartWhenAvailable, the missed 09:30 start is
  // dropped.
  sys_.SetLocal(2024, 3, 4, 11, 0);
  EXPECT_EQ(runner_.Fire("catch up", 0), 0);
  EXPECT_EQ(Output(), "");
  t.Definition.Settings.StartWhenAvailable = true;
  sys_.SetLocal(2024, 3, 1, 0, 0);
  svc_.Register(t);
  sys_.SetLocal(2024, 3, 4, 11, 0);
  EXPECT_EQ(runner_.Fire("catch up", 0), 0);
  EXPECT_EQ(runner_.Fire("catch up", 0), 0);
  EXPECT_EQ(Output(), "late\n");  // the backlog runs once
}

TEST_F(TaskRunnerTest, ArgumentsAndFoldersAreNeverInterpreted) {
  // The arguments hold quotes, backticks, $() and a semicolon, all of which a shell would act on.
  std::string args = "'$(touch pwned)' \"`touch pwned2`\" ; touch pwned3 '$HOME' \"a b\"";
  svc_.Register(Task("odd", args));
  EXPECT_EQ(runner_.RunNow("odd"), 0);
  // Each word reaches the script literally: the semicolon is a word of its own, and the quoted a b
  // stays one word.
  EXPECT_EQ(Output(), "$(touch pwned)\n`touch pwned2`\n;\ntouch\npwned3\n$HOME\na b\n");
  // No command inside the arguments ran, in either folder.
  for (const char* f : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(FileExists(folder_ + "/" + f));
    EXPECT_FALSE(FileExists(dir_ + "/" + f));
  }
}

TEST_F(TaskRunnerTest, TheExitCodeIsTheTasksResult) {
  // The script reads this file and exits with 3.
  test::WriteBytes(folder_ + "/code", "3");
  svc_.Register(Task("fails", ""));
  EXPECT_EQ(runner_.RunNow("fails"), 3);
  EXPECT_EQ(svc_.store().LoadState("fails").LastResult, 3u);
  // The log writes the result in hex.
  EXPECT_NE(Log().find("Task \"fails\" ended with result 0x3."), std::string::npos);
}

TEST_F(TaskRunnerTest, FailuresOfActionsAreRecordedWithTheirReason) {
  struct Case {
    const char* what;
    ActionDef action;
    uint32_t result;
    const char* reason;
  };
  ActionDef missing;
  missing.Path = dir_ + "/no such program";
  ActionDef unclosed;
  unclosed.Path = script_;
  unclosed.Arguments = "\"open";
  ActionDef mail;
  mail.Type = kActionEmail;
  mail.To = "ops";
  mail.Subject = "Nightly";
  ActionDef injected = mail;
  injected.Subject = "x\nBcc: everyone";
  ActionDef message;
  message.Type = kActionShowMessage;
  message.Title = "Done";
  ActionDef com;
  com.Type = kActionComHandler;
  // With no session bus address, the show-message action finds no desktop session.
  test::ScopedEnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const Case cases[] = {
      {"missing program", missing, kErrorNotFound, "cannot run \""},
      {"unclosed quote", unclosed, kErrorInvalidArgument, "unclosed double quote"},
      {"no sendmail", mail, kErrorNotFound, "no local sendmail is installed"},
      {"header injection", injected, kErrorInvalidArgument, "holds a line break"},
      {"no session", message, kErrorNotFound, "no desktop session is there"},
      {"COM handler", com, kErrorInvalidArgument, "cannot run here"},
  };
  for (const Case& c : cases) {
    StoredTask t = Task("failing", "");
    t.Definition.Actions = {c.action};
    // Saving refuses most of these now; a file written before that, or by
    // hand, still fails in the runner with its reason.
    svc_.store().Save(t);
    // The exit code is ignored here; the state and the log carry the outcome.
    runner_.RunNow("failing");
    EXPECT_EQ(svc_.store().LoadState("failing").LastResult, c.result) << c.what;
    EXPECT_NE(Log().find(c.reason), std::string::npos) << c.what;
  }
}

TEST_F(TaskRunnerTest, MailGoesToTheLocalSendmail) {
  // A script that records its arguments in mail.args and its input in mail.txt.
  std::string sendmail = dir_ + "/sendmail";
  test::WriteBytes(sendmail, "#!/bin/sh\necho \"$@\" > '" + dir_ + "/mail.args'\ncat > '" + dir_ +
                                 "/mail.txt'\n");
  ::chmod(sendmail.c_str(), 0755);
  // The fake's FindProgram answers plain names only from its programs map, so this is the sendmail
  // the runner finds.
  sys_.programs["sendmail"] = sendmail;
  StoredTask t = Task("mail", "");
  ActionDef mail;
  mail.Type = kActionEmail;
  mail.To = "ops@example.org";
  mail.From = "lorvant@example.org";
  mail.Subject = "Nightly";
  mail.Body = "All pieces written.";
  t.Definition.Actions = {mail};
  svc_.Register(t);
  EXPECT_EQ(runner_.RunNow("mail"), 0);
  // -t takes the recipients from the headers, and -oi keeps a line holding a lone dot from ending
  // the message.
  EXPECT_EQ(test::ReadBytes(dir_ + "/mail.args"), "-t -oi\n");
  // The message is the headers, a blank line, then the body with a final line break.
  EXPECT_EQ(test::ReadBytes(dir_ + "/mail.txt"),
            "To: ops@example.org\nFrom: lorvant@example.org\nSubject: Nightly\n\nAll pieces "
            "written.\n");
}

TEST_F(TaskRunnerTest, ARunPastItsLimitIsRecordedAsTerminated) {
  sys_.fake_processes = true;
  // The fake reports the run as cut off by its limit.
  sys_.process_result.timed_out = true;
  StoredTask t = Task("slow", "");
  t.Definition.Settings.ExecutionTimeLimit = "PT1H30M";
  svc_.Register(t);
  runner_.RunNow("slow");
  ASSERT_EQ(sys_.processes.size(), 1u);
  // PT1H30M is 90 minutes, so 5400000 ms is handed to the process.
  EXPECT_EQ(sys_.processes[0].time_limit_ms, 90 * 60000);
  // A run cut off by its limit is recorded as terminated, not with an exit code.
  EXPECT_EQ(svc_.store().LoadState("slow").LastResult, kStatusTerminated);
}

// While another run holds the task's run lock, each policy decides what a
// new start does; "stop existing" stops the old run's action group (the
// fake ends the old run by freeing the lock) and then runs.
TEST_F(TaskRunnerTest, EachInstancePolicyDecidesAboutAStartWhileTheTaskRuns) {
  // Policies 0 to 3 mean: run alongside, wait for the lock, skip, or stop the old run first.
  // Because the fake's WaitLock never waits, policy 1 gives up at once and returns 1.
  struct Case {
    int policy;
    int rc;
    const char* output;
    const char* log;
  } const cases[] = {
      {0, 0, "ran\n", "started"},
      {1, 1, "", "this start is given up"},
      {2, 0, "", "this start is skipped"},
      {3, 0, "ran\n", "that run is stopped for the new one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    // Emptied so that each case's output is its own.
    test::WriteBytes(folder_ + "/args.out", "");
    StoredTask t = Task("busy", "ran");
    t.Definition.Settings.MultipleInstances = c.policy;
    svc_.Register(t);
    RunState s = svc_.store().LoadState("busy");
    s.Running = true;
    s.RunningGroup = 777;
    // The state claims a run in group 777, and the lock held below makes that claim real.
    svc_.store().SaveState("busy", s);
    UniqueFd held;
    ASSERT_TRUE(sys_.TryLock(svc_.store().RunLockFile("busy"), &held));
    sys_.stopped_groups.clear();
    // Stopping the group frees the lock, as the end of the old run would, so policy 3 can take the
    // lock and run.
    sys_.on_stop = [&] { held.Reset(); };
    EXPECT_EQ(runner_.RunNow("busy"), c.rc);
    EXPECT_EQ(Output(), c.output);
    EXPECT_NE(Log().find(c.log), std::string::npos);
    EXPECT_EQ(sys_.stopped_groups,
              c.policy == 3 ? std::vector<int64_t>{777} : std::vector<int64_t>{});
  }
}

// A queued start waits no longer than the run before can last.
TEST_F(TaskRunnerTest, AQueuedStartWaitsAtMostTheTimeLimit) {
  // With PT1H the wait is the limit plus a minute, 3660000 ms; PT0S means no limit and caps the
  // wait at 24 hours.
  const std::pair<const char*, int64_t> cases[] = {
      {"PT1H", 3600000 + 60000},
      {"PT0S", int64_t{24} * 3600000},
  };
  for (const auto& [limit, wait] : cases) {
    StoredTask t = Task("queued", "");
    t.Definition.Settings.MultipleInstances = 1;
    t.Definition.Settings.ExecutionTimeLimit = limit;
    svc_.Register(t);
    UniqueFd held;
    ASSERT_TRUE(sys_.TryLock(svc_.store().RunLockFile("queued"), &held));
    sys_.lock_waits.clear();
    // While this start waits its turn, the task shows as queued.
    int state_while_waiting = kStateUnknown;
    // The fake reports this process, pid 4242, as alive, so its queue entry counts while it waits.
    sys_.alive.insert(sys_.CurrentPid());
    sys_.on_wait = [&] { state_while_waiting = svc_.StatusOf("queued", t.Definition).State; };
    // The lock stays held and the fake does not wait, so the start gives up and returns 1.
    EXPECT_EQ(runner_.RunNow("queued"), 1) << limit;
    EXPECT_EQ(sys_.lock_waits, std::vector<int64_t>{wait}) << limit;
    EXPECT_EQ(state_while_waiting, kStateQueued) << limit;
    // After giving up, the start leaves the queue, and the task shows as ready again.
    EXPECT_EQ(svc_.StatusOf("queued", t.Definition).State, kStateReady) << limit;
    EXPECT_TRUE(svc_.store().LoadState("queued").QueuedPids.empty());
    sys_.on_wait = nullptr;
  }
}

// The run being stopped records its action's group for the newer run, and
// once asked to stop starts no further action.
TEST_F(TaskRunnerTest, AStoppedRunStartsNoFurtherActionAndIsRecordedAsTerminated) {
  sys_.fake_processes = true;
  // 143 is 128 plus SIGTERM's 15, the exit code of a process ended by TERM.
  sys_.process_result.exit_code = 143;
  StoredTask t = Task("two steps", "");
  // A second, identical action, which the stop must keep from starting.
  t.Definition.Actions.push_back(t.Definition.Actions[0]);
  svc_.Register(t);
  int64_t group_seen = 0;
  sys_.on_process = [&](const ProcessSpec&) {
    RunState s = svc_.store().LoadState("two steps");
    // The fake's first group is 9000 plus 1, so 9001; the run must record it before the action
    // runs.
    group_seen = s.RunningGroup;
    s.StopRequested = true;  // what a newer run does
    svc_.store().SaveState("two steps", s);
  };
  runner_.RunNow("two steps");
  EXPECT_EQ(group_seen, 9001);
  EXPECT_EQ(sys_.processes.size(), 1u);
  RunState s = svc_.store().LoadState("two steps");
  EXPECT_EQ(s.LastResult, kStatusTerminated);
  EXPECT_FALSE(s.Running);
  // Once the run has ended, its recorded group is cleared.
  EXPECT_EQ(s.RunningGroup, 0);
}

// A stop that comes after the run began but before its action's group is
// recorded finds no group to signal; the group is then ended as soon as it
// is recorded, and the run is recorded as stopped.
TEST_F(TaskRunnerTest, AStopBeforeTheGroupIsKnownEndsTheGroupOnceItIs) {
  sys_.fake_processes = true;
  sys_.process_result.exit_code = 0;
  StoredTask t = Task("raced", "");
  t.Definition.Actions.push_back(t.Definition.Actions[0]);
  svc_.Register(t);
  bool stop_taken = false;
  // The hook clears itself, so only the first action's start takes the stop.
  sys_.before_start = [&] {
    sys_.before_start = nullptr;
    // StopRun is given this process's pid, which the fake reports as 4242.
    stop_taken = runner_.StopRun("raced", sys_.CurrentPid());
  };
  runner_.RunNow("raced");
  EXPECT_TRUE(stop_taken);
  // The stop takes effect when on_start returns true, which the fake records as group 9001
  // stopped.
  EXPECT_EQ(sys_.stopped_groups, std::vector<int64_t>{9001});
  EXPECT_EQ(sys_.processes.size(), 1u);  // no further action
  const RunState s = svc_.store().LoadState("raced");
  EXPECT_EQ(s.LastResult, kStatusTerminated);
  EXPECT_FALSE(s.Running);
}

// The time limit holds for the run as a whole: a later action gets what
// is left, and none starts once it is spent.
TEST_F(TaskRunnerTest, TheTimeLimitCoversTheWholeRun) {
  // With PT10M and 7 minutes per action, the second action gets the 3 minutes left, 180000 ms.
  // With 11 minutes per action, the limit is spent after the first, so the second never starts and
  // the run is terminated.
  struct Case {
    int64_t minutes_per_action;
    size_t actions_run;
    int64_t second_limit_ms;
    uint32_t result;
  } const cases[] = {
      {7, 2, 3 * 60000, 0},
      {11, 1, 0, kStatusTerminated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes_per_action);
    sys_.processes.clear();
    // Every action succeeds; only the clock time each one takes differs.
    FakeProcesses({0}, c.minutes_per_action);
    StoredTask t = Task("limited", "");
    t.Definition.Actions.push_back(t.Definition.Actions[0]);
    t.Definition.Settings.ExecutionTimeLimit = "PT10M";
    svc_.Register(t);
    runner_.RunNow("limited");
    ASSERT_EQ(sys_.processes.size(), c.actions_run);
    EXPECT_EQ(sys_.processes[0].time_limit_ms, 10 * 60000);
    if (c.actions_run == 2) {
      EXPECT_EQ(sys_.processes[1].time_limit_ms, c.second_limit_ms);
    }
    EXPECT_EQ(svc_.store().LoadState("limited").LastResult, c.result);
  }
}

// A failed run starts again after the restart interval, at most the
// restart count times, and stops restarting once a run succeeds.
TEST_F(TaskRunnerTest, AFailedRunIsRestartedAsItsSettingsSay) {
  // PT5M with two restarts after steady failure gives three runs and 2 times 300 s of sleep. Codes
  // {2, 0} succeed on the first restart, after 60 s. No interval, or a count of 0, means no
  // restart.
  struct Case {
    const char* interval;
    int count;
    std::vector<int> codes;
    size_t runs;
    int64_t waited;
    uint32_t result;
  } const cases[] = {
      {"PT5M", 2, {1}, 3, 600, 1},
      {"PT1M", 3, {2, 0}, 2, 60, 0},
      {"", 3, {1}, 1, 0, 1},
      {"PT1M", 0, {1}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval) + " x" + std::to_string(c.count));
    sys_.processes.clear();
    sys_.slept.clear();
    FakeProcesses(c.codes);
    StoredTask t = Task("flaky", "");
    t.Definition.Settings.RestartInterval = c.interval;
    t.Definition.Settings.RestartCount = c.count;
    svc_.Register(t);
    runner_.RunNow("flaky");
    EXPECT_EQ(sys_.processes.size(), c.runs);
    int64_t waited = 0;
    // The fake's SleepSeconds records each wait, so their sum is the time spent between runs.
    for (int64_t s : sys_.slept) waited += s;
    EXPECT_EQ(waited, c.waited);
    EXPECT_EQ(svc_.store().LoadState("flaky").LastResult, c.result);
  }
}

TEST_F(TaskRunnerTest, ATaskIsDeletedWhenItsLastTriggerHasExpired) {
  sys_.SetLocal(2024, 3, 4, 12, 0);
  StoredTask t = Task("short lived", "");
  t.Definition.Triggers[0].EndBoundary = "2024-03-08T00:00:00";
  TriggerDef later = t.Definition.Triggers[0];
  later.EndBoundary = "2024-03-10T00:00:00";
  t.Definition.Triggers.push_back(later);
  t.Definition.Settings.DeleteExpiredTaskAfter = "P1D";
  // The later end, 10 March, plus P1D gives 11 March at 00:00.
  EXPECT_EQ(ExpiryOf(t.Definition), test::Local(2024, 3, 11, 0, 0));
  svc_.Register(t);
  std::vector<std::string> lines = Lines();
  // One line deletes the task, and each trigger has a line of its own.
  ASSERT_EQ(lines.size(), 3u);
  // These are the crontab fields minute 0, hour 0, day 11 and month 3.
  EXPECT_EQ(lines[0].rfind("0 0 11 3 * ", 0), 0u) << lines[0];  // the call to delete it
  sys_.SetLocal(2024, 3, 11, 0, 0);
  EXPECT_EQ(runner_.Fire("short lived", 1), 0);
  EXPECT_FALSE(svc_.store().Exists("short lived"));
  // Deleting the task also removes its crontab lines, and no action ran.
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(Output(), "");

  // Without the setting, or with a trigger that never ends, it stays.
  StoredTask kept = t;
  kept.Definition.Settings.DeleteExpiredTaskAfter = "";
  StoredTask open_ended = t;
  open_ended.Definition.Triggers[1].EndBoundary = "";
  for (const StoredTask& task : {kept, open_ended}) {
    // Neither variant gets an expiry; the result is 0.
    EXPECT_EQ(ExpiryOf(task.Definition), 0);
  }
}

TEST_F(TaskRunnerTest, AScheduledStartWaitsForANetworkWhenItAsksForOne) {
  sys_.SetLocal(2024, 3, 3, 12, 0);
  StoredTask t = Task("online", "ran");
  t.Definition.Settings.RunOnlyIfNetworkAvailable = true;
  t.Definition.Settings.StartWhenAvailable = true;
  svc_.Register(t);
  // Without a network, the 09:30 start is held back and logged.
  sys_.network = false;
  sys_.SetLocal(2024, 3, 4, 9, 30, 20);
  EXPECT_EQ(runner_.Fire("online", 0), 0);
  EXPECT_EQ(Output(), "");
  EXPECT_NE(Log().find("runs only with a network"), std::string::npos);
  sys_.network = true;
  sys_.SetLocal(2024, 3, 4, 10, 30, 20);
  EXPECT_EQ(runner_.Fire("online", 0), 0);  // the missed start, now it can
  EXPECT_EQ(Output(), "ran\n");
}

TEST_F(TaskRunnerTest, ADisabledTaskIsNotStartedOnDemand) {
  StoredTask t = Task("off", "ran");
  t.Definition.Settings.Enabled = false;
  svc_.Register(t);
  // The runner refuses with 1 and logs why.
  EXPECT_EQ(runner_.RunNow("off"), 1);
  EXPECT_EQ(Output(), "");
  EXPECT_NE(Log().find("Task \"off\" is disabled; it was not started."), std::string::npos);
  try {
    // The service refuses as well, by throwing, and starts no detached runner.
    svc_.RunNow("off");
    ADD_FAILURE();
  } catch (const EServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("The task \"off\" is disabled; enable it to start it."),
              std::string::npos);
  }
  EXPECT_TRUE(sys_.detached.empty());
}

// A once trigger keeps its line until the runner finds nothing left for
// it, run or missed.
TEST_F(TaskRunnerTest, APastOnceTriggerDropsItsLine) {
  for (bool missed : {false, true}) {
    SCOPED_TRACE(missed);
    sys_.SetLocal(2024, 3, 3, 12, 0);
    StoredTask t = Task("once", "ran");
    t.Definition.Triggers[0].Type = kTriggerTime;
    t.Definition.Triggers[0].StartBoundary = "2024-03-04T09:30:00";
    svc_.Register(t);
    ASSERT_EQ(Lines().size(), 1u);
    // The call comes either at the trigger's minute or an hour late. The late call has no
    // StartWhenAvailable, so it runs nothing but still drops the line.
    sys_.SetLocal(2024, 3, 4, missed ? 10 : 9, 30, 20);
    EXPECT_EQ(runner_.Fire("once", 0), 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(svc_.store().Exists("once"));
  }
  // Only the on-time case ran, so both cases together leave one line of output.
  EXPECT_EQ(Output(), "ran\n");
}

// Only an ELF file or a "#!" script is started as it is; any other
// executable file is a script for /bin/sh, so no start depends on the
// fallback of execvp.
TEST_F(TaskRunnerTest, ALauncherWithoutInterpreterLineRunsThroughSh) {
  // The first bytes decide how a file is started. An ELF header or #! starts the file itself,
  // other executable content, even an empty file, goes through /bin/sh, and a file without execute
  // bits is left as it is.
  struct Case {
    const char* file;
    const char* head;
    unsigned mode;
    bool through_sh;
  } const cases[] = {
      {"prog",
       "\x7F"
       "ELF\x02\x01",
       0755, false},
      {"hashbang.sh", "#!/bin/sh\necho hi\n", 0755, false},
      {"plain.sh", "echo hi\n", 0755, true},
      {"empty.sh", "", 0755, true},
      {"not executable.sh", "echo hi\n", 0644, false},
  };
  for (const Case& c : cases) {
    std::string path = folder_ + "/" + c.file;
    test::WriteBytes(path, c.head);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::vector<std::string> expected{path, "a b", "c"};
    if (c.through_sh) expected.insert(expected.begin(), "/bin/sh");
    // The blank inside a b stays within one argument.
    EXPECT_EQ(LaunchCommand(path, {"a b", "c"}, ""), expected) << c.file;
  }
  // A relative path is found from the working folder; a missing program
  // stays as it is, so its start reports why.
  EXPECT_EQ(LaunchCommand("./plain.sh", {}, folder_),
            (std::vector<std::string>{"/bin/sh", folder_ + "/./plain.sh"}));
  EXPECT_EQ(LaunchCommand("no-such-program", {"x"}, folder_),
            (std::vector<std::string>{"no-such-program", "x"}));

  // And for real: a launcher without "#!" gets its arguments unexpanded.
  test::WriteBytes(script_, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> args.out\n");
  // The script now lacks #!, so it runs through /bin/sh, yet its arguments still arrive
  // unexpanded.
  svc_.Register(Task("launcher", "'a b' '$HOME'"));
  EXPECT_EQ(runner_.RunNow("launcher"), 0);
  EXPECT_EQ(Output(), "a b\n$HOME\n");
}

TEST_F(TaskRunnerTest, LogonRunsTheCurrentUsersLogonTasks) {
  StoredTask mine = Task("mine", "mine");
  mine.Definition.Triggers[0].Type = kTriggerLogon;
  StoredTask other = Task("other", "other");
  other.Definition.Triggers[0].Type = kTriggerLogon;
  other.Definition.Triggers[0].UserId = "alice";
  StoredTask daily = Task("daily", "daily");
  for (const StoredTask& t : {mine, other, daily}) svc_.Register(t);
  // Only logon tasks with no user given run; alice's task and the daily task do not.
  EXPECT_EQ(runner_.Event("logon"), 0);
  EXPECT_EQ(Output(), "mine\n");
  // An unknown event name fails with 1.
  EXPECT_EQ(runner_.Event("nonsense"), 1);
  // One named task only; a damaged task file fails the event, after the others ran.
  StoredTask second = Task("second", "second");
  second.Definition.Triggers[0].Type = kTriggerLogon;
  svc_.Register(second);
  // When a task is named, only that task runs.
  EXPECT_EQ(runner_.Event("logon", "second"), 0);
  EXPECT_EQ(Output(), "mine\nsecond\n");
  test::WriteBytes(svc_.store().TaskFile("daily"), "# Lorvant scheduled task 1\n[Task\n");
  // The named run never reads the damaged file. The full run still runs mine and second, then
  // returns 1 for the damaged one.
  EXPECT_EQ(runner_.Event("logon", "second"), 0);
  EXPECT_EQ(runner_.Event("logon"), 1);
  EXPECT_EQ(Output(), "mine\nsecond\nsecond\nmine\nsecond\n");
}

TEST_F(TaskRunnerTest, ALinkInPlaceOfTheRunLockStartsNothingAndIsNotWritten) {
  svc_.Register(Task("linked", "x"));
  std::string victim = dir_ + "/victim";
  test::WriteBytes(victim, "kept");
  // A symbolic link to another file sits where the run lock would be.
  ASSERT_EQ(::symlink(victim.c_str(), svc_.store().RunLockFile("linked").c_str()), 0);
  EXPECT_EQ(runner_.RunNow("linked"), 1);
  EXPECT_NE(Log().find("The run lock \"" + svc_.store().RunLockFile("linked") + "\" is not a file"),
            std::string::npos)
      << Log();
  EXPECT_FALSE(test::PathExists(folder_ + "/args.out"));
  // The link's target keeps its content, and no action ran.
  EXPECT_EQ(test::ReadBytes(victim), "kept");
}

TEST_F(TaskRunnerTest, TheRunnerRefusesACrontabLineThatIsNotATasks) {
  // The indexes tried are one too large for an integer, one that is not a number, and a negative
  // one.
  for (const char* index : {"99999999999999999999", "x", "-1"}) {
    // LORVANT_RUNNER_EXE is the runner program's path; its standard error goes to the file err.
    std::string command = std::string("'") + LORVANT_RUNNER_EXE + "' fire '" + dir_ + "/store' T " +
                          index + " 2>'" + dir_ + "/err'";
    int status = std::system(command.c_str());
    // Each index is refused with exit status 2 and a message on standard error.
    EXPECT_EQ(WEXITSTATUS(status), 2) << index;
    EXPECT_NE(test::ReadBytes(dir_ + "/err").find("are not a task's"), std::string::npos) << index;
  }
  // Names and folders in hexadecimal reach the runner whole.
  std::string command = std::string("'") + LORVANT_RUNNER_EXE + "' fire-hex '" +
                        ToCronHex(dir_ + "/store") + "' '" + ToCronHex("no\\such%task") +
                        "' 0 2>'" + dir_ + "/err'";
  // The store folder and a name holding a backslash and a percent sign, which cron treats
  // specially, pass in hexadecimal and reach the runner's log intact.
  std::system(command.c_str());
  EXPECT_NE(test::ReadBytes(dir_ + "/store/runner.log").find("no\\such%task"), std::string::npos)
      << test::ReadBytes(dir_ + "/err");
}

TEST_F(TaskRunnerTest, ADamagedTaskRunsNothingAndSaysWhy) {
  svc_.Register(Task("t", "x"));
  test::WriteBytes(svc_.store().TaskFile("t"), "not a task\n");
  // Once the file cannot be read as a task, any index fails with 1.
  EXPECT_EQ(runner_.Fire("t", 0), 1);
  EXPECT_EQ(runner_.Fire("t", 7), 1);
  EXPECT_EQ(Output(), "");
  // The log names the line where reading failed.
  EXPECT_NE(Log().find("is damaged at line 1"), std::string::npos);
}

}  // namespace
}  // namespace lorvant
