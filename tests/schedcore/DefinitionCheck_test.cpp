/*
 * Checks that task definitions which could never run are refused with a readable reason, both by
 * CheckStoredTask and by the scheduler service. A shared table pairs each change to a runnable
 * daily task with text the reason must contain. The first test applies each change and reads the
 * reason from CheckStoredTask. The second feeds the same changes to SchedulerService, where
 * registering must throw with that text and leave both the store and the crontab file untouched.
 */
#include "schedcore/DefinitionCheck.h"

#include <functional>

#include <gtest/gtest.h>

#include "schedcore/SchedTestSupport.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/SchedulerService.h"

namespace lorvant {
namespace {

// A daily task named "nightly" whose arguments hold a closed double-quoted word and a closed
// single-quoted one, so it passes the check until a case changes it.
StoredTask Runnable() {
  StoredTask t = test::DailyTask("nightly");
  t.Definition.Actions[0].Arguments = "\"a b\" 'c'";
  return t;
}

// One case: a label for failure output, and the change applied to a fresh Runnable() copy.
struct Refused {
  const char* what;
  std::function<void(StoredTask&)> change;
  const char* message;  // a part of the reason
};

// The reasons name the task and count actions and triggers from 1. The past-time cases depend on
// the clock the tests set: the start 2024-03-01 09:30 and the end 2024-03-02 both lie before
// 2024-03-04 12:00.
const Refused kRefused[] = {
    {"newline in the arguments", [](StoredTask& t) { t.Definition.Actions[0].Arguments = "a\nb"; },
     "Action 1 of the task \"nightly\" cannot start its program: The arguments hold a control"},
    {"unclosed quote", [](StoredTask& t) { t.Definition.Actions[0].Arguments = "\"a b"; },
     "cannot start its program: The arguments have an unclosed double quote."},
    {"no program", [](StoredTask& t) { t.Definition.Actions[0].Path = ""; },
     "Action 1 of the task \"nightly\" names no program to start."},
    {"no action", [](StoredTask& t) { t.Definition.Actions.clear(); },
     "The task \"nightly\" has no action to run."},
    {"once in the past", [](StoredTask& t) { t.Definition.Triggers[0].Type = kTriggerTime; },
     "Trigger 1 of the task \"nightly\" is to run once at 2024-03-01 09:30, which has passed"},
    {"end passed",
     [](StoredTask& t) { t.Definition.Triggers[0].EndBoundary = "2024-03-02T00:00:00"; },
     "Trigger 1 of the task \"nightly\" will not fire again"},
    {"idle trigger", [](StoredTask& t) { t.Definition.Triggers[0].Type = kTriggerIdle; },
     "(When computer is idle) never fires on this computer"},
    {"session trigger",
     [](StoredTask& t) {
       t.Definition.Triggers[0].Type = kTriggerSessionStateChange;
       t.Definition.Triggers[0].StateChange = 7;
     },
     "(At session lock) never fires on this computer"},
    {"no start time", [](StoredTask& t) { t.Definition.Triggers[0].StartBoundary = ""; },
     "has no valid start time"},
    {"cannot be loaded", [](StoredTask& t) { t.Definition.Settings.RestartCount = 5000; },
     "\"RestartCount\" is out of range (0 to 999)"},
    {"e-mail with a line break",
     [](StoredTask& t) {
       // Switching the action to e-mail makes the To field count, and a line break inside it must
       // be refused.
       t.Definition.Actions[0].Type = kActionEmail;
       t.Definition.Actions[0].To = "ops\nBcc: all";
     },
     "e-mail receiver, sender or subject with a line break"},
    {"a name the list would show differently", [](StoredTask& t) { t.Name = "Name.job"; },
     "ends in \".job\""},
};

TEST(DefinitionCheckTest, DefinitionsThatCouldNeverRunAreRefusedWithTheReason) {
  // Fixing the zone makes the local times, and the start time printed in the reasons, the same on
  // every machine.
  test::ScopedTimeZone zone(test::kBerlin);
  int64_t now = test::Local(2024, 3, 4, 12, 0);
  EXPECT_TRUE(CheckStoredTask(Runnable(), now));
  for (const Refused& r : kRefused) {
    StoredTask t = Runnable();
    r.change(t);
    // The message is only searched for inside the reason, so reasons may carry more text around
    // it.
    const std::string problem = CheckStoredTask(t, now).reason();
    EXPECT_NE(problem.find(r.message), std::string::npos) << r.what << ": " << problem;
  }
}

TEST(DefinitionCheckTest, RegisteringARefusedDefinitionWritesNothing) {
  std::string dir = test::MakeTempDir("check");
  // Points the crontab at a file in the temp folder, so the real crontab is never touched and the
  // last check can see that nothing was written.
  test::ScopedEnvVar crontab("LORVANT_CRONTAB", (dir + "/crontab").c_str());
  test::ScopedTimeZone zone(test::kBerlin);
  test::FakeSchedSystem sys;
  sys.SetLocal(2024, 3, 4, 12, 0);
  SchedulerService svc(dir + "/store");
  for (const Refused& r : kRefused) {
    StoredTask t = Runnable();
    r.change(t);
    EXPECT_FALSE(svc.CheckTask(t)) << r.what;
    try {
      // Register must throw with the same reason; reaching the next line means the definition was
      // accepted.
      svc.Register(t);
      ADD_FAILURE() << r.what << " was registered";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
    // After each refusal the store must still hold no task at all.
    EXPECT_TRUE(svc.store().ListNames().empty()) << r.what;
  }
  EXPECT_FALSE(test::PathExists(dir + "/crontab"));
  // A line too long for cron is refused too.
  StoredTask long_one = Runnable();
  // A 200-character name together with a store path of three 250-character folders makes the
  // task's cron line longer than cron reads.
  long_one.Name = std::string(200, 'x');
  long_one.Definition.Triggers[0].Type = kTriggerBoot;
  SchedulerService deep(dir + "/" + std::string(250, 'd') + "/" + std::string(250, 'e') + "/" +
                        std::string(250, 'f'));
  EXPECT_NE(deep.CheckTask(long_one).reason().find("longer than cron reads"), std::string::npos);
  // The first service still accepts a runnable task after all the refusals.
  EXPECT_TRUE(svc.CheckTask(Runnable()));
}

}  // namespace
}  // namespace lorvant
