// The session watcher for real: a private bus (dbus-daemon) with a fake
// logind of the test's own, the runner's watcher pointed at it through
// DBUS_SYSTEM_BUS_ADDRESS, and the tasks run by real runners.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "schedcore/SchedTestSupport.h"
#include "schedcore/SchedulerErrors.h"
#include "schedcore/SchedulerService.h"

namespace lorvant {
namespace {

using Clock = std::chrono::steady_clock;

// A child process with the test's environment plus `env`, its standard
// input and output on pipes; killed and reaped when it goes.
class Child {
 public:
  // quiet: its standard error goes nowhere.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        bool quiet = false) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (quiet) ::dup2(::open("/dev/null", O_WRONLY), 2);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Child() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Sends a line and waits for the answer line.
  std::string Ask(const std::string& line) {
    std::string sent = line + "\n";
    if (::write(in_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return "";
    return ReadLine();
  }
  std::string ReadLine() {
    std::string text;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  // The exit code, waiting up to `seconds`; -1 when it still runs then.
  int WaitExit(int seconds) {
    for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
};

// Polls cond every 50 ms for up to 30 seconds.
bool Eventually(const std::function<bool()>& cond) {
  for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) {
      GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
    }
    dir_ = test::MakeTempDir("bus");
    store_ = dir_ + "/store";
    fired_ = dir_ + "/fired";
    const std::string config = dir_ + "/bus.conf";
    test::WriteBytes(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><listen>unix:path=" +
            dir_ +
            "/system_bus</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n");
    address_ = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_ + "/system_bus";
    bus_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config},
        std::vector<std::string>{}, true);
    ASSERT_TRUE(Eventually([&] { return test::PathExists(dir_ + "/system_bus"); }));
    logind_ = std::make_unique<Child>(std::vector<std::string>{LORVANT_FAKE_LOGIND_EXE},
                                      std::vector<std::string>{address_});
    ASSERT_EQ(logind_->ReadLine(), "ready");
    // Writes the task's name into `fired`; "slow" ones then take a minute.
    script_ = dir_ + "/record.sh";
    test::WriteBytes(script_, "#!/bin/sh\necho \"$1\" >> \"" + fired_ +
                                  "\"\n[ \"$2\" = slow ] && exec sleep 60\nexit 0\n");
    ::chmod(script_.c_str(), 0755);
  }

  // Registered as the windows would, where logind answers.
  void Register(const std::string& name, int type, int state_change,
                const std::function<void(StoredTask*)>& more = nullptr) {
    test::FakeSchedSystem sys;
    sys.session_events = true;
    SchedulerService service(store_);
    StoredTask t = test::DailyTask(name);
    t.Definition.Triggers[0].Type = type;
    t.Definition.Triggers[0].StateChange = state_change;
    t.Definition.Actions[0].Path = script_;
    t.Definition.Actions[0].Arguments = name;
    t.Definition.Settings.MultipleInstances = 0;  // each event runs
    if (more) more(&t);
    service.Register(t);
  }

  std::unique_ptr<Child> Watch() {
    return std::make_unique<Child>(std::vector<std::string>{LORVANT_RUNNER_EXE, "watch", store_},
                                   std::vector<std::string>{address_, "XDG_SESSION_ID=7"});
  }

  std::string Log() { return test::ReadBytes(store_ + "/runner.log"); }
  std::string Fired() { return test::ReadBytes(fired_); }
  RunState State(const std::string& task) {
    return SchedulerService(store_).store().LoadState(task);
  }

  std::string dir_, store_, fired_, script_, address_;
  std::unique_ptr<Child> bus_, logind_;
};

TEST_F(SessionBusTest, EachEventFiresItsTasksOnceAndTheWatcherLeavesWithTheBus) {
  Register("on-lock", kTriggerSessionStateChange, 7);
  Register("on-unlock", kTriggerSessionStateChange, 8);
  Register("on-connect", kTriggerSessionStateChange, 3);
  Register("on-disconnect", kTriggerSessionStateChange, 4);
  Register("alice-lock", kTriggerSessionStateChange, 7,
           [](StoredTask* t) { t->Definition.Triggers[0].UserId = "alice"; });
  Register("on-idle", kTriggerIdle, 0);
  Register("idle-a-minute", kTriggerIdle, 0, [](StoredTask* t) {
    t->Definition.Settings.RunOnlyIfIdle = true;
    t->Definition.Settings.Idle.WaitTimeout = "PT1M";
  });
  Register("idle-an-hour", kTriggerIdle, 0, [](StoredTask* t) {
    t->Definition.Settings.RunOnlyIfIdle = true;
    t->Definition.Settings.Idle.WaitTimeout = "PT1H";
  });
  Register("idle-stops", kTriggerIdle, 0, [](StoredTask* t) {
    t->Definition.Actions[0].Arguments = "idle-stops slow";
    t->Definition.Settings.RunOnlyIfIdle = true;
    t->Definition.Settings.Idle.WaitTimeout = "";
    t->Definition.Settings.Idle.StopOnIdleEnd = true;
  });
  ASSERT_EQ(Log(), "");

  std::unique_ptr<Child> watcher = Watch();
  ASSERT_TRUE(Eventually([&] { return Log().find("follows session 7") != std::string::npos; }))
      << Log();
  // A second watcher of the same session finds the first and leaves.
  EXPECT_EQ(Watch()->WaitExit(30), 0);
  EXPECT_EQ(Count(Log(), "follows session 7"), 1u);

  // A lock request and the locker's hint after it are one lock.
  for (const char* command : {"lock", "locked 1", "locked 0", "active 0", "active 1"}) {
    ASSERT_EQ(logind_->Ask(command), "ok") << command;
  }
  // Idle for 65 seconds already: the minute's wait is over, the hour's not.
  ASSERT_EQ(logind_->Ask("idle 1 " + std::to_string(NowUs() - 65'000'000)), "ok");
  ASSERT_TRUE(Eventually([&] { return State("idle-stops").Running; })) << Log();
  ASSERT_EQ(logind_->Ask("idle 0"), "ok");
  ASSERT_TRUE(Eventually([&] {
    RunState s = State("idle-stops");
    return !s.Running && s.LastResult == kStatusTerminated;
  })) << Log();

  // The bus goes: the watcher says why and leaves.
  bus_->Signal(SIGTERM);
  EXPECT_EQ(watcher->WaitExit(30), 1);
  EXPECT_NE(Log().find("The session cannot be followed: "), std::string::npos) << Log();
  EXPECT_NE(Log().find(" The session watcher ends."), std::string::npos) << Log();

  const std::vector<std::string> expected{"idle-a-minute", "idle-stops", "on-connect",
                                          "on-disconnect", "on-idle",    "on-lock",
                                          "on-unlock"};
  for (const std::string& task : expected) {
    EXPECT_EQ(Count(Log(), "task \"" + task + "\" is started."), 1u) << task << "\n" << Log();
  }
  for (const std::string task : {"alice-lock", "idle-an-hour"}) {
    EXPECT_EQ(Log().find("task \"" + task + "\""), std::string::npos) << task;
  }
  // Each ran once, through the runner that records its run.
  ASSERT_TRUE(Eventually([&] { return Count(Fired(), "\n") >= expected.size(); })) << Fired();
  std::vector<std::string> fired;
  std::istringstream lines(Fired());
  for (std::string line; std::getline(lines, line);) fired.push_back(line);
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, expected);
  ASSERT_TRUE(Eventually([&] { return State("on-lock").LastResult == 0u; }));
  EXPECT_NE(State("on-lock").LastRunTime, 0);
}

// Another connection speaking for logind: signals sent to each connection
// alone (a lock, the session's end) and broadcast under its own name. The
// watcher takes none of them; logind's own lock that follows runs the task
// once, and the watcher is still there.
TEST_F(SessionBusTest, OnlyLogindsOwnBroadcastsAreTaken) {
  Register("on-lock", kTriggerSessionStateChange, 7);
  std::unique_ptr<Child> watcher = Watch();
  ASSERT_TRUE(Eventually([&] { return Log().find("follows session 7") != std::string::npos; }))
      << Log();
  const std::string bus = address_.substr(address_.find('=') + 1);
  auto send = [&](const std::string& args) {
    const std::string command = "dbus-send --bus=" + bus + " " + args + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
  };
  // Every unique name on the bus: the watcher's among them.
  std::string names;
  {
    const std::string command = "dbus-send --bus=" + bus +
                                " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.ListNames";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof(buf), out)) names.append(buf, n);
    ::pclose(out);
  }
  std::set<std::string> unique;
  const std::regex name_pattern(":[0-9]+\\.[0-9]+");
  for (auto it = std::sregex_iterator(names.begin(), names.end(), name_pattern);
       it != std::sregex_iterator(); ++it) {
    unique.insert(it->str());
  }
  ASSERT_GE(unique.size(), 2u) << names;
  const std::string session = "/org/freedesktop/login1/session/_37";
  for (const std::string& name : unique) {
    EXPECT_TRUE(send("--type=signal --dest=" + name + " " + session +
                     " org.freedesktop.login1.Session.Lock"));
    EXPECT_TRUE(send("--type=signal --dest=" + name +
                     " /org/freedesktop/login1 org.freedesktop.login1.Manager.SessionRemoved "
                     "string:7 objpath:" +
                     session));
  }
  EXPECT_TRUE(send("--type=signal " + session + " org.freedesktop.login1.Session.Lock"));

  ASSERT_EQ(logind_->Ask("lock"), "ok");
  ASSERT_TRUE(Eventually([&] { return Count(Log(), "task \"on-lock\" is started.") >= 1; }))
      << Log();
  // The bus passes each sender's messages on in the order it took them:
  // anything the watcher took from the others came before logind's lock.
  ASSERT_TRUE(Eventually([&] { return Count(Fired(), "on-lock") >= 1; })) << Fired();
  EXPECT_EQ(Count(Log(), "task \"on-lock\" is started."), 1u) << Log();
  EXPECT_EQ(Log().find("The session watcher ends"), std::string::npos) << Log();
  EXPECT_EQ(Count(Fired(), "on-lock"), 1u) << Fired();
}

}  // namespace
}  // namespace lorvant
