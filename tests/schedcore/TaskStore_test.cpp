/*
 * Tests how TaskStore keeps each task and its run state as text files in one folder, next to a
 * lock file and a runner log. Most tests save the Sample task, reach the raw bytes through
 * TaskFile or StateFile, then damage, relink, chmod or chown them. They then check what Load and
 * LoadState return, or the exact EServiceError text. Each test takes its own folder from
 * MakeTempDir, so no state carries between tests. The root-only test skips itself unless the
 * effective user is root.
 */
#include "schedcore/TaskStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "schedcore/SchedulerErrors.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// Builds a task that puts pressure on escaping and odd values: quotes and a dollar sign in the
// name, a newline, backslash and tab in the description, a space in the path, binary work-item
// bytes and a default-built second trigger.
StoredTask Sample() {
  StoredTask t;
  t.Name = "Nightly \"split\" $HOME";
  t.Definition.Registration.Description = "two\nlines\\and a tab\t";
  t.Definition.Settings.MultipleInstances = 1;
  t.Definition.Settings.ExecutionTimeLimit = "PT1H30M";
  TriggerDef trig;
  trig.Type = kTriggerMonthlyDow;
  trig.StartBoundary = "2024-01-01T07:15:00";
  trig.WeeksOfMonth = 0x12;
  trig.DaysOfMonth = 0x80000001u;
  t.Definition.Triggers = {trig, TriggerDef{}};
  ActionDef run;
  run.Path = "/opt/My Tools/Lorvant";
  run.Arguments = "task=\"/a b/c.sft\" logfile='x'";
  ActionDef mail;
  mail.Type = kActionEmail;
  mail.To = "ops";
  mail.Subject = "Nightly";
  t.Definition.Actions = {run, mail};
  t.Definition.Data = "free text";
  t.Job.Flags = 0x240;
  // The length 3 keeps the leading NUL byte; built from the literal alone the string would stop at
  // it and be empty.
  t.Job.WorkItemData = std::string("\0\x01\xff", 3);
  // The record is zero-filled and only its first and last bytes are set, so the round trip shows
  // that both ends of the record survive.
  TriggerRecordBytes r{};
  r[0] = 48;
  r[47] = 0xAB;
  t.Job.TriggerRecords = {r};
  t.Job.HasRecords = true;
  return t;
}

TEST(TaskStoreTest, ATaskReadsBackAsWrittenAndStaysReadable) {
  TaskStore store(test::MakeTempDir("store"));
  StoredTask t = Sample();
  store.Save(t);
  std::string text = test::ReadBytes(store.TaskFile(t.Name));
  EXPECT_NE(text.find("Path=/opt/My Tools/Lorvant\n"), std::string::npos);
  EXPECT_NE(text.find("Description=two\\nlines\\\\and a tab\\x09\n"), std::string::npos);
  StoredTask back = store.Load(t.Name);
  // Formatting both tasks compares every written field at once, not just the few checked by name
  // below.
  EXPECT_EQ(FormatTaskFile(back), FormatTaskFile(t));
  EXPECT_EQ(back.Job.TriggerRecords[0], t.Job.TriggerRecords[0]);
  EXPECT_EQ(back.Definition.Registration.Description, t.Definition.Registration.Description);
  EXPECT_EQ(store.ListNames(), std::vector<std::string>{t.Name});
  EXPECT_TRUE(store.Remove(t.Name));
  EXPECT_FALSE(store.Exists(t.Name));
  // Once the task is removed, Load throws instead of returning an empty task.
  EXPECT_THROW(store.Load(t.Name), EServiceError);
}

// The connection kind is written only where one was chosen, so a file of
// a task without it reads and writes as it always did.
TEST(TaskStoreTest, TheConnectionKindIsWrittenOnlyWhereChosen) {
  TaskStore store(test::MakeTempDir("connection"));
  StoredTask t = Sample();
  store.Save(t);
  // No trigger in the sample sets ConnectionKind, so the key must be absent.
  EXPECT_EQ(test::ReadBytes(store.TaskFile(t.Name)).find("Connection="), std::string::npos);
  t.Definition.Triggers[1].Type = kTriggerSessionStateChange;
  t.Definition.Triggers[1].StateChange = 4;
  t.Definition.Triggers[1].ConnectionKind = 2;
  store.Save(t);
  EXPECT_NE(test::ReadBytes(store.TaskFile(t.Name)).find("StateChange=4\nConnection=2\n"),
            std::string::npos);
  EXPECT_EQ(store.Load(t.Name).Definition.Triggers[1].ConnectionKind, 2);
}

TEST(TaskStoreTest, ADamagedFileGivesAClearError) {
  TaskStore store(test::MakeTempDir("store"));
  store.Save(Sample());
  std::string file = store.TaskFile(Sample().Name);
  std::string good = test::ReadBytes(file);
  const std::pair<std::string, std::string> damages[] = {
      {"", "line 1: it does not begin with its header"},
      {"MultipleInstances=1", "\"MultipleInstances\" is out of range"},
      {"LogonType=3", "\"LogonType\" is not a number"},
      {"RestartCount=0", "\"RestartCount\" is out of range"},
      {"DaysOfMonth=", "\"DaysOfMonth\" is out of range"},
      {"RunLevel=0", "\"RunLevel\" is out of range"},
      {"TriggerRecord=", "a trigger record is not 48 bytes"},
      {"Description=", "a value has a bad escape"},
      {"[Task]", "a section name is not closed"},
  };
  // The values reach different checks: a number out of range, text that is no number, numbers too
  // long for 64 bits, a one-byte trigger record, an unknown escape and an unclosed section name.
  const std::string replacements[] = {"garbage",
                                      "MultipleInstances=9",
                                      "LogonType=three",
                                      "RestartCount=9999999999999999999",
                                      "DaysOfMonth=-99999999999999999999999",
                                      "RunLevel=2",
                                      "TriggerRecord=00",
                                      "Description=\\q",
                                      "[Task"};
  for (size_t i = 0; i < std::size(damages); ++i) {
    std::string bad = good;
    if (damages[i].first.empty()) {
      bad = "garbage\n" + good;
    } else {
      size_t pos = bad.find(damages[i].first);
      ASSERT_NE(pos, std::string::npos);
      size_t eol = bad.find('\n', pos);
      // Only up to the newline is replaced, so the following lines stay intact.
      bad.replace(pos, eol - pos, replacements[i]);
    }
    test::WriteBytes(file, bad);
    try {
      store.Load(Sample().Name);
      ADD_FAILURE() << "no error for " << replacements[i];
    } catch (const EServiceError& e) {
      EXPECT_NE(std::string(e.what()).find(damages[i].second), std::string::npos) << e.what();
      // Every parse error also names the damaged file's path.
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
    }
  }
}

// State is more forgiving than a task: a bad value gives the default state instead of an error,
// and the next SaveState writes it again.
TEST(TaskStoreTest, ADamagedStateReadsAsNeverRunAndIsReplaced) {
  TaskStore store(test::MakeTempDir("store"));
  RunState s;
  s.LastRunTime = 1700000000;
  s.LastResult = 2;
  s.LastFired = {5, 6};
  store.SaveState("T", s);
  RunState back = store.LoadState("T");
  EXPECT_EQ(back.LastRunTime, 1700000000);
  EXPECT_EQ(back.LastFired, (std::vector<int64_t>{5, 6}));
  for (const char* bad : {"LastRunTime=soon", "LastRunTime=9999999999999999999",
                          "LastFired=99999999999999999999999999"}) {
    // The header is kept so that only the one value is at fault.
    test::WriteBytes(store.StateFile("T"), std::string("# Lorvant task state 1\n") + bad + "\n");
    EXPECT_EQ(store.LoadState("T").LastRunTime, 0) << bad;
    EXPECT_EQ(store.LoadState("T").LastResult, 0x41303u) << bad;
  }
}

TEST(TaskStoreTest, TheRunLevelAndQueuedStartsReadBack) {
  TaskStore store(test::MakeTempDir("store"));
  StoredTask t = Sample();
  // RunLevel 1 is accepted, while the damage test shows that 2 is refused.
  t.Definition.Principal.RunLevel = 1;
  store.Save(t);
  EXPECT_EQ(store.Load(t.Name).Definition.Principal.RunLevel, 1);
  RunState s;
  s.QueuedPids = {41, 42};
  store.SaveState("T", s);
  EXPECT_EQ(store.LoadState("T").QueuedPids, (std::vector<int64_t>{41, 42}));
}

// A link planted in the store: every write refuses it, naming the file, and
// what it points at stays as it was.
TEST(TaskStoreTest, NoWriteGoesThroughALinkInTheStore) {
  std::string dir = test::MakeTempDir("store");
  TaskStore store(dir);
  store.SetLockTimeout(0);
  std::string victim = test::MakeTempDir("victim") + "/precious";
  const std::string kept = "the user's own data\n";
  // Each plant names a store entry to turn into a link and the call that would write through it.
  struct Plant {
    const char* entry;
    std::function<void()> write;
  } plants[] = {
      {"T.task", [&] { store.Save(Sample()); }},
      {"T.state", [&] { store.SaveState("T", RunState()); }},
      {".lock", [&] { store.Lock(); }},
      {"runner.log", [&] { store.AppendLog("a line"); }},
  };
  StoredTask t = Sample();
  t.Name = "T";
  // Sample's name is not "T", so its file would not be T.task; this write saves a task named T so
  // that it lands on the planted link.
  plants[0].write = [&] { store.Save(t); };
  for (const Plant& p : plants) {
    // The target is rewritten every round, so each check sees only the current write.
    test::WriteBytes(victim, kept);
    ASSERT_EQ(::symlink(victim.c_str(), (dir + "/" + p.entry).c_str()), 0);
    try {
      p.write();
      ADD_FAILURE() << p.entry << " was written";
    } catch (const EServiceError& e) {
      EXPECT_NE(std::string(e.what()).find(dir + "/" + p.entry + "\" is not a file."),
                std::string::npos)
          << e.what();
    }
    // The target keeps its bytes, so nothing, not even a partial write, went through the link.
    EXPECT_EQ(test::ReadBytes(victim), kept) << p.entry;
    ::unlink((dir + "/" + p.entry).c_str());
  }
  // Without links, each write works.
  store.Save(t);
  store.SaveState("T", RunState());
  store.AppendLog("a line");
  // A log line ends in CRLF, and its text follows a bracketed prefix.
  EXPECT_NE(test::ReadBytes(dir + "/runner.log").find("] a line\r\n"), std::string::npos);
}

TEST(TaskStoreTest, ALockHeldElsewhereIsWaitedForOnlySoLong) {
  std::string dir = test::MakeTempDir("store");
  TaskStore store(dir);
  // The lock stays held for as long as the returned UniqueFd lives.
  UniqueFd held = store.Lock();
  store.SetLockTimeout(100);
  try {
    // The second Lock, from the same store and process, still waits and fails, so holding the lock
    // once does not let the same process take it again.
    store.Lock();
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const EServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("is busy: another program has held its lock"),
              std::string::npos)
        << e.what();
  }
  held.Reset();
  // Reset releases the first hold, and the lock can be taken at once.
  EXPECT_TRUE(store.Lock().valid());
}

// The message a call on the store fails with; "" when it does not.
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const EServiceError& e) {
    return e.Message();
  }
  return "";
}

// A store that another account could have written is not used, for
// reading or writing: its folder or one above it writable by others, a
// task or state file others may write. A root-owned sticky folder such as
// /tmp above it is fine.
TEST(TaskStoreTest, AStoreOthersMayWriteIsNotUsed) {
  const std::string base = test::MakeTempDir("trust");
  const std::string dir = base + "/store";
  TaskStore store(dir);
  store.Save(Sample());
  const std::string name = Sample().Name;
  ASSERT_EQ(store.Load(name).Name, name);

  // With the parent folder writable by anyone, reads and writes are all refused with one message
  // that names both folders.
  ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
  const std::string open_folder = "The task folder \"" + dir + "\" is not used: the folder \"" +
                                  base + "\" may be written by other accounts. (0x8007000D)";
  EXPECT_EQ(Refusal([&] { store.ListNames(); }), open_folder);
  EXPECT_EQ(Refusal([&] { store.Load(name); }), open_folder);
  EXPECT_EQ(Refusal([&] { store.Save(Sample()); }), open_folder);
  EXPECT_EQ(Refusal([&] { store.LoadState(name); }), open_folder);
  // Adding the sticky bit to the same 0777 folder is enough for the store to be used again.
  ASSERT_EQ(::chmod(base.c_str(), 01777), 0);  // sticky, as /tmp is
  EXPECT_EQ(store.ListNames(), std::vector<std::string>{name});
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);

  // Mode 0622 lets group and others write the task file, and Load refuses it even though the
  // folder is fine.
  ASSERT_EQ(::chmod(store.TaskFile(name).c_str(), 0622), 0);
  EXPECT_EQ(Refusal([&] { store.Load(name); }),
            "The stored task file \"" + store.TaskFile(name) +
                "\" is not used: another account may have written it. (0x8007000D)");
  ASSERT_EQ(::chmod(store.TaskFile(name).c_str(), 0600), 0);
  store.SaveState(name, RunState());
  ASSERT_EQ(::chmod(store.StateFile(name).c_str(), 0666), 0);
  // A state file others may write is refused too; only the presence of a message is checked.
  EXPECT_NE(Refusal([&] { store.LoadState(name); }), "");
}

// Root never takes another account's store for its own: a store in a home
// that belongs to someone else (root with that account's HOME, as sudo may
// leave it) is refused, and a file another account owns is not read.
TEST(TaskStoreTest, RootDoesNotUseAStoreAnotherAccountOwns) {
  // The chown calls below need root.
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
  const std::string base = test::MakeTempDir("foreign");
  const std::string home = base + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);  // nobody's
  const std::string dir = home + "/store";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  TaskStore store(dir);
  // The store folder itself belongs to root; the refusal comes from the home above it, which
  // belongs to 65534, and the message names that account.
  const std::string refused = Refusal([&] { store.Save(Sample()); });
  EXPECT_NE(refused.find("belongs to another account (65534)"), std::string::npos) << refused;
  EXPECT_NE(Refusal([&] { store.ListNames(); }), "");

  // Root's own folder, but a task file planted by nobody.
  const std::string own = base + "/own";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  TaskStore root_store(own);
  root_store.Save(Sample());
  // Only the file's owner changes; its mode and content are still what root's own Save wrote.
  ASSERT_EQ(::chown(root_store.TaskFile(Sample().Name).c_str(), 65534, 65534), 0);
  EXPECT_NE(Refusal([&] { root_store.Load(Sample().Name); }), "");
}

TEST(TaskStoreTest, ALinkInPlaceOfATaskFileIsNotFollowed) {
  std::string dir = test::MakeTempDir("store");
  TaskStore store(dir);
  test::WriteBytes(dir + "/elsewhere", "# Lorvant scheduled task 1\n[Task]\nName=x\n");
  // The target has a valid header, so the refusal can only come from T.task being a link.
  ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), (dir + "/T.task").c_str()), 0);
  EXPECT_THROW(store.Load("T"), EServiceError);
}

}  // namespace
}  // namespace lorvant
