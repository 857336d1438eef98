/*
 * Checks how DesiredSchedule turns tasks and their triggers into the crontab lines, logon flag,
 * expired names and problems of a DesiredBlock, at a fixed local time in Berlin. The fixture fills
 * a ScheduleContext with runner, store folder, mark and the current time. Line() builds the exact
 * line expected for a call to the runner, so each case compares whole lines. The cases cover which
 * triggers yield lines, the extra line that wakes an expiring task, and a task whose lines are too
 * long being reported without costing the other tasks their lines.
 */
#include "schedcore/DesiredSchedule.h"

#include <gtest/gtest.h>

#include "schedcore/CrontabBlock.h"
#include "schedcore/SchedTestSupport.h"

namespace lorvant {
namespace {

// Builds a task with one trigger of the given type and start, leaving everything else at its
// default, so each case changes only what it tests.
ScheduledTask Task(const std::string& name, int type, const std::string& start) {
  ScheduledTask t;
  t.Name = name;
  TriggerDef trig;
  trig.Type = type;
  trig.StartBoundary = start;
  t.Definition.Triggers.push_back(trig);
  return t;
}

class DesiredScheduleTest : public ::testing::Test {
 protected:
  DesiredScheduleTest() {
    context_.Runner = "/r";
    context_.StoreFolder = "/s";
    context_.Mark = "m";
    context_.Now = test::Local(2024, 3, 4, 12, 0);
  }
  // The expected line is the schedule, then runner, "fire", store, task name and trigger index
  // each in single quotes, then the tag built from the mark. The names used here need no escaping,
  // so plain quotes match.
  std::string Line(const std::string& schedule, const std::string& name, int index) {
    return "" + schedule + " '/r' 'fire' '/s' '" + name + "' '" + std::to_string(index) +
           "' # lorvant-m";
  }

  test::ScopedTimeZone zone_{test::kBerlin};
  ScheduleContext context_;
};

TEST_F(DesiredScheduleTest, EachTaskGetsTheLinesItsTriggersNeed) {
  struct Case {
    const char* what;
    ScheduledTask task;
    std::vector<std::string> lines;
    bool logon;
  };
  ScheduledTask off = Task("off", kTriggerDaily, "2024-03-01T09:30:00");
  off.Definition.Settings.Enabled = false;
  ScheduledTask disabled_trigger = Task("t", kTriggerDaily, "2024-03-01T09:30:00");
  disabled_trigger.Definition.Triggers[0].Enabled = false;
  // A one-hour repetition turns the 09:05 start into a line at minute 5 of every hour.
  ScheduledTask hourly = Task("h", kTriggerDaily, "2024-03-01T09:05:00");
  hourly.Definition.Triggers[0].Repetition.Interval = "PT1H";
  ScheduledTask ended = Task("e", kTriggerDaily, "2024-03-01T09:30:00");
  ended.Definition.Triggers[0].EndBoundary = "2024-03-02T00:00:00";
  // The one-time start at 11:00 today is an hour before now but after the registration at 10:00,
  // so with StartWhenAvailable it still gets a line. Its copy "ran" records a firing at 11:00 and
  // gets none.
  ScheduledTask late = Task("l", kTriggerTime, "2024-03-04T11:00:00");
  late.Definition.Settings.StartWhenAvailable = true;
  late.State.RegisteredAt = test::Local(2024, 3, 4, 10, 0);
  ScheduledTask ran = late;
  ran.State.LastFired = {test::Local(2024, 3, 4, 11, 0)};
  ScheduledTask two = Task("2", kTriggerBoot, "");
  two.Definition.Triggers.push_back(two.Definition.Triggers[0]);
  two.Definition.Triggers[1].Type = kTriggerWeekly;
  two.Definition.Triggers[1].DaysOfWeek = 0x7F;
  two.Definition.Triggers[1].StartBoundary = "2024-03-01T23:59:00";
  // A start yields a line at its hour and the hour after: 09:30 gives "30 9,10", and 23:59 wraps
  // to "23,0". The last field is the trigger's index in its task, so the weekly trigger, second of
  // two, carries 1.
  Case cases[] = {
      {"daily",
       Task("d", kTriggerDaily, "2024-03-01T09:30:00"),
       {Line("30 9,10 * * *", "d", 0)},
       false},
      {"once ahead",
       Task("o", kTriggerTime, "2024-03-05T08:00:00"),
       {Line("0 8,9 * * *", "o", 0)},
       false},
      {"once passed", Task("p", kTriggerTime, "2024-03-01T08:00:00"), {}, false},
      {"passed, start when available", late, {Line("0 11,12 * * *", "l", 0)}, false},
      {"passed and already run", ran, {}, false},
      {"end passed", ended, {}, false},
      {"hourly", hourly, {Line("5 * * * *", "h", 0)}, false},
      {"boot and weekly", two, {Line("@reboot", "2", 0), Line("59 23,0 * * *", "2", 1)}, false},
      {"logon", Task("g", kTriggerLogon, ""), {}, true},
      {"idle", Task("i", kTriggerIdle, ""), {}, false},
      {"task disabled", off, {}, false},
      {"trigger disabled", disabled_trigger, {}, false},
      {"no start", Task("n", kTriggerDaily, ""), {}, false},
  };
  for (const Case& c : cases) {
    // Each task is scheduled alone, so one case's lines cannot mix with another's.
    DesiredBlock block = DesiredSchedule({c.task}, context_);
    EXPECT_EQ(block.Lines, c.lines) << c.what;
    EXPECT_EQ(block.Logon, c.logon) << c.what;
    EXPECT_TRUE(block.Expired.empty()) << c.what;
    EXPECT_TRUE(block.Problems.empty()) << c.what;
  }
}

TEST_F(DesiredScheduleTest, AnExpiringTaskIsCalledWhenItExpiresAndListedOnceItHas) {
  ScheduledTask t = Task("x", kTriggerDaily, "2024-03-01T09:30:00");
  t.Definition.Triggers[0].EndBoundary = "2024-03-10T00:00:00";
  t.Definition.Settings.DeleteExpiredTaskAfter = "PT1H";
  DesiredBlock block = DesiredSchedule({t}, context_);
  // The end, 2024-03-10 00:00, plus PT1H gives 01:00 on 10 March. The line "0 1 10 3 *" calls the
  // task at that time and comes before the trigger's own line.
  EXPECT_EQ(block.Lines,
            (std::vector<std::string>{Line("0 1 10 3 *", "x", 0), Line("30 9,10 * * *", "x", 0)}));
  // At exactly that moment the task gets no lines and is listed as expired.
  context_.Now = test::Local(2024, 3, 10, 1, 0);
  block = DesiredSchedule({t}, context_);
  EXPECT_TRUE(block.Lines.empty());
  EXPECT_EQ(block.Expired, std::vector<std::string>{"x"});
}

TEST_F(DesiredScheduleTest, ATaskWhoseLineCannotBeWrittenLeavesTheOthersTheirs) {
  ScheduledTask good = Task("good", kTriggerDaily, "2024-03-01T09:30:00");
  // A 600-character name and a store path over 400 characters push both of this task's trigger
  // lines past what cron reads.
  ScheduledTask long_name = Task(std::string(600, 'n'), kTriggerDaily, "2024-03-01T09:30:00");
  long_name.Definition.Triggers.push_back(long_name.Definition.Triggers[0]);
  context_.StoreFolder = "/s/" + std::string(400, 's');
  // The oversized task comes first, so the test shows that the task after it is still scheduled.
  DesiredBlock block = DesiredSchedule({long_name, good}, context_);
  ASSERT_EQ(block.Lines.size(), 1u);
  EXPECT_NE(block.Lines[0].find("'good'"), std::string::npos);
  // Both triggers fail, but only one problem is recorded for the task.
  ASSERT_EQ(block.Problems.size(), 1u);
  EXPECT_NE(block.Problems[0].find("longer than cron reads"), std::string::npos);
}

}  // namespace
}  // namespace lorvant
