#include "schedcore/SessionWatcher.h"

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "schedcore/SchedTestSupport.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/TriggerSchedule.h"

namespace lorvant {
namespace {

// A session the test scripts: each call of Wait takes the next step, which
// may hand over news or let the time the watcher asked to wait pass.
class ScriptedSession : public SessionSource {
 public:
  using Step = std::function<void(int64_t timeout_ms, std::vector<SessionNews>* news)>;

  explicit ScriptedSession(test::FakeSchedSystem* sys) : sys_(sys) {}

  SessionNews initial;
  std::deque<Step> steps;
  std::vector<int64_t> timeouts;  // what each Wait was given

  void Tell(SessionNews news) {
    steps.push_back([news](int64_t, std::vector<SessionNews>* out) { out->push_back(news); });
  }
  // The watcher's wait runs out.
  void LetTimePass() {
    steps.push_back([this](int64_t timeout_ms, std::vector<SessionNews>*) {
      ASSERT_GE(timeout_ms, 0) << "the watcher waits for no time";
      sys_->now += (timeout_ms + 999) / 1000;
    });
  }
  void Then(std::function<void()> f) {
    steps.push_back([f](int64_t, std::vector<SessionNews>*) { f(); });
  }

  SessionNews Current() override { return initial; }
  bool Remote() override { return remote; }
  bool remote = false;
  void Wait(int64_t timeout_ms, std::vector<SessionNews>* news) override {
    timeouts.push_back(timeout_ms);
    if (steps.empty()) throw ESchedulerError("The script is over.");
    Step step = std::move(steps.front());
    steps.pop_front();
    step(timeout_ms, news);
  }

 private:
  test::FakeSchedSystem* sys_;
};

SessionNews Props(std::optional<bool> active, std::optional<bool> locked, std::optional<bool> idle,
                  std::optional<int64_t> idle_since_us = {}) {
  SessionNews n;
  n.active = active;
  n.locked = locked;
  n.idle = idle;
  n.idle_since_us = idle_since_us;
  return n;
}

class SessionWatcherTest : public ::testing::Test {
 protected:
  SessionWatcherTest()
      : dir_(test::MakeTempDir("watcher")),
        crontab_var_("LORVANT_CRONTAB", (dir_ + "/crontab").c_str()),
        svc_(dir_ + "/store"),
        session_(&sys_) {
    sys_.session_events = true;
    sys_.SetLocal(2024, 3, 4, 9, 30);  // within the tasks' boundaries
    session_.initial = Props(true, false, false, 0);
  }

  // A task of one session trigger: type 11 with state_change, or idle.
  StoredTask Task(const std::string& name, int type, int state_change = 0,
                  const std::string& user = "") {
    StoredTask t = test::DailyTask(name);
    t.Definition.Triggers[0].Type = type;
    t.Definition.Triggers[0].StateChange = state_change;
    t.Definition.Triggers[0].UserId = user;
    return t;
  }

  // The tasks the watcher started, as "event task".
  std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (const std::vector<std::string>& argv : sys_.detached) {
      EXPECT_EQ(argv.size(), 5u);
      EXPECT_EQ(argv[0], "/opt/lorvant/lorvant-runner");
      EXPECT_EQ(argv[1], "event");
      EXPECT_EQ(argv[3], dir_ + "/store");
      out.push_back(argv[2] + " " + argv[4]);
    }
    return out;
  }

  std::string Log() { return test::ReadBytes(svc_.store().LogFile()); }

  int Run() { return SessionWatcher(&svc_, &session_).Run(); }

  std::string dir_;
  test::ScopedEnvVar crontab_var_;
  test::FakeSchedSystem sys_;
  SchedulerService svc_;
  ScriptedSession session_;
};

TEST_F(SessionWatcherTest, EachEventStartsItsTasksOnceForThisUser) {
  svc_.Register(Task("on-lock", kTriggerSessionStateChange, 7));
  svc_.Register(Task("on-unlock", kTriggerSessionStateChange, 8));
  svc_.Register(Task("on-connect", kTriggerSessionStateChange, 3));
  svc_.Register(Task("on-disconnect", kTriggerSessionStateChange, 4));
  svc_.Register(Task("tester-lock", kTriggerSessionStateChange, 7, "tester"));
  svc_.Register(Task("alice-lock", kTriggerSessionStateChange, 7, "alice"));
  svc_.Register(test::DailyTask("daily"));
  SessionNews lock;
  lock.kind = SessionNews::kLockSignal;
  session_.Tell(lock);
  session_.Tell(Props({}, true, {}));  // the locker's hint after the request
  session_.Tell(Props({}, false, {}));
  session_.Tell(Props(false, {}, {}));
  session_.Tell(Props(true, {}, {}));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Started(),
            (std::vector<std::string>{"lock on-lock", "lock tester-lock", "unlock on-unlock",
                                      "disconnect on-disconnect", "connect on-connect"}));
  EXPECT_NE(Log().find("Session event \"lock\": task \"on-lock\" is started."), std::string::npos);
  EXPECT_NE(Log().find("The script is over. The session watcher ends."), std::string::npos);
  // Nothing waits on a timer meanwhile.
  for (int64_t timeout : session_.timeouts) EXPECT_EQ(timeout, -1);
}

// A connect or disconnect task that asks for local or remote sessions fires
// only for that kind; one that does not ask (every task file written before
// the choice was kept) fires for both.
TEST_F(SessionWatcherTest, ConnectTasksFireOnlyForTheirKindOfSession) {
  const std::pair<const char*, int> kinds[] = {{"any", 0}, {"local", 1}, {"remote", 2}};
  for (const auto& [name, kind] : kinds) {
    StoredTask t = Task(std::string("connect-") + name, kTriggerSessionStateChange, 3);
    t.Definition.Triggers[0].ConnectionKind = kind;
    svc_.Register(t);
  }
  session_.Tell(Props(false, {}, {}));
  session_.Tell(Props(true, {}, {}));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Started(), (std::vector<std::string>{"connect connect-any", "connect connect-local"}));
  sys_.detached.clear();
  session_.remote = true;
  session_.Tell(Props(false, {}, {}));
  session_.Tell(Props(true, {}, {}));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Started(), (std::vector<std::string>{"connect connect-any", "connect connect-remote"}));
}

TEST_F(SessionWatcherTest, IdleTasksWaitTheirTimeAndStopAndRestartAsTheyAsk) {
  StoredTask at_once = Task("at-once", kTriggerIdle);
  StoredTask patient = Task("patient", kTriggerIdle);
  TaskSettings& s = patient.Definition.Settings;
  s.RunOnlyIfIdle = true;
  s.Idle.WaitTimeout = "PT10M";
  s.Idle.StopOnIdleEnd = true;
  s.Idle.RestartOnIdle = true;
  svc_.Register(at_once);
  svc_.Register(patient);

  // Idle for two minutes already when the news comes.
  session_.Tell(Props({}, {}, true, (sys_.now - 120) * 1000000));
  session_.LetTimePass();
  // The patient task's runner records its run, as a real one would.
  session_.Then([this] {
    RunState state = svc_.store().LoadState("patient");
    state.Running = true;
    state.RunningPid = 7002;  // the fake's pid of the second start
    state.RunningGroup = 77;
    svc_.store().SaveState("patient", state);
  });
  session_.Tell(Props({}, {}, false));
  session_.Tell(Props({}, {}, true, 0));  // no time given: from now
  EXPECT_EQ(Run(), 1);

  EXPECT_EQ(Started(), (std::vector<std::string>{"idle at-once", "idle patient", "idle patient",
                                                 "idle at-once"}));
  // It waited the eight minutes left of the ten, then nothing.
  ASSERT_GE(session_.timeouts.size(), 3u);
  EXPECT_EQ(session_.timeouts[1], 8 * 60 * 1000);
  EXPECT_EQ(session_.timeouts[2], -1);
  EXPECT_EQ(sys_.stopped_groups, std::vector<int64_t>{77});
  EXPECT_TRUE(svc_.store().LoadState("patient").StopRequested);
  EXPECT_NE(Log().find("Idle time ended: the run of task \"patient\" is stopped."),
            std::string::npos);
}

TEST_F(SessionWatcherTest, TheEndOfIdleTimeStopsOnlyTheRunsThatAskForIt) {
  StoredTask asks = Task("asks", kTriggerIdle);
  asks.Definition.Settings.RunOnlyIfIdle = true;
  asks.Definition.Settings.Idle.WaitTimeout = "";
  asks.Definition.Settings.Idle.StopOnIdleEnd = true;
  StoredTask keeps_on = Task("keeps-on", kTriggerIdle);
  keeps_on.Definition.Settings.Idle.StopOnIdleEnd = true;  // without "only if idle"
  svc_.Register(asks);
  svc_.Register(keeps_on);
  session_.Tell(Props({}, {}, true, sys_.now * 1000000));
  // Both runners record their runs, as real ones would.
  session_.Then([this] {
    for (size_t i = 0; i < sys_.detached.size(); ++i) {
      const std::string& task = sys_.detached[i][4];
      RunState state = svc_.store().LoadState(task);
      state.Running = true;
      state.RunningPid = 7001 + static_cast<int64_t>(i);
      state.RunningGroup = task == "asks" ? 77 : 78;
      svc_.store().SaveState(task, state);
    }
  });
  session_.Tell(Props({}, {}, false));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Started().size(), 2u);
  EXPECT_EQ(sys_.stopped_groups, std::vector<int64_t>{77});
  EXPECT_FALSE(svc_.store().LoadState("keeps-on").StopRequested);
}

TEST_F(SessionWatcherTest, EndsWhenNoTaskWaitsForTheSession) {
  svc_.Register(test::DailyTask("daily"));
  StoredTask off = Task("off", kTriggerSessionStateChange, 7);
  off.Definition.Settings.Enabled = false;
  svc_.Register(off);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(session_.timeouts.empty());
  EXPECT_NE(Log().find("No scheduled task waits for the session's events any more"),
            std::string::npos);
}

TEST_F(SessionWatcherTest, TheKindsFireOnlyWhereASessionManagerAnswers) {
  StoredTask on_lock = Task("on-lock", kTriggerSessionStateChange, 7);
  sys_.session_events = false;
  EXPECT_THROW(svc_.Register(on_lock), Exception);
  EXPECT_FALSE(TriggerTypeFires(kTriggerIdle));
  sys_.session_events = true;
  EXPECT_TRUE(TriggerTypeFires(kTriggerIdle));
  // A state change the watcher never hears stays refused.
  EXPECT_THROW(svc_.Register(Task("console", kTriggerSessionStateChange, 1)), Exception);
  // Registered in a desktop session, the task gets its watcher at once.
  sys_.session_id = "7";
  svc_.Register(on_lock);
  ASSERT_EQ(sys_.detached.size(), 1u);
  EXPECT_EQ(sys_.detached[0],
            (std::vector<std::string>{"/opt/lorvant/lorvant-runner", "watch", dir_ + "/store"}));
}

}  // namespace
}  // namespace lorvant
