/*
 * Runs each scheduler test twice, with UseTaskScheduler1Only false ("Second") and true ("First"),
 * against a temporary store, a crontab path from an environment variable and a fake system. Save
 * creates, fills and saves a daily 09:30 task through CreateNewItem and Deactivate, and Names
 * lists what the last Refresh loaded. The tests cover opening only when the cron service runs or
 * can be started, sorting and filtering on Refresh, duplicate names, index bounds, deleting a task
 * along with its crontab line, refused names and hosts, and hidden tasks.
 */
#include "taskscheduler/TaskScheduler.h"

#include <gtest/gtest.h>

#include "schedcore/CrontabBlock.h"
#include "schedcore/SchedTestSupport.h"
#include "schedcore/SchedulerErrors.h"

namespace lorvant {
namespace {

class TaskSchedulerTest : public ::testing::TestWithParam<bool> {
 protected:
  TaskSchedulerTest()
      : dir_(test::MakeTempDir("ts")),
        crontab_var_("LORVANT_CRONTAB", (dir_ + "/crontab").c_str()),
        scheduler_(dir_ + "/store") {
    sys_.SetLocal(2024, 3, 4, 12, 0);
    // The parameter picks the generation before any test calls Open.
    scheduler_.UseTaskScheduler1Only = GetParam();
  }

  // Creates and saves a task that runs daily at 09:30.
  void Save(const std::string& name) {
    // A new item holds its task already; Activate is for stored ones.
    TTaskItem* item = scheduler_.CreateNewItem(name);
    item->SetApplicationName("/bin/true");
    TTrigger* t = item->GetTriggers()->Add(ttDaily);
    DateTime c;
    c.year = 2024;
    c.month = 3;
    c.day = 1;
    t->SetBeginDate(EncodeDateTime(c));
    c.hour = 9;
    c.minute = 30;
    // The begin date carries only the day, and the start time only the time of day, 09:30.
    t->SetStartTime(TimePart(EncodeDateTime(c)));
    item->Deactivate(true);
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < scheduler_.Count(); ++i) names.push_back(scheduler_.GetItem(i)->Name());
    return names;
  }

  std::string dir_;
  test::ScopedEnvVar crontab_var_;
  test::ScopedTimeZone zone_{test::kBerlin};
  test::FakeSchedSystem sys_;
  TTaskScheduler scheduler_;
};

INSTANTIATE_TEST_SUITE_P(TaskScheduler, TaskSchedulerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "First" : "Second"; });

TEST_P(TaskSchedulerTest, OpenNeedsTheService) {
  EXPECT_FALSE(scheduler_.GetActive());
  // With the service down and no way to start it, Open throws and the scheduler stays inactive.
  // Once the service can be started, SetActive(true) opens the scheduler.
  sys_.cron_running = false;
  try {
    scheduler_.Open();
    ADD_FAILURE();
  } catch (const ESchedulerError& e) {
    EXPECT_STREQ(e.what(), "Task Scheduler service is not running.");
  }
  EXPECT_FALSE(scheduler_.GetActive());
  EXPECT_THROW(scheduler_.Refresh(), ESchedulerError);
  sys_.can_start_cron = true;
  scheduler_.SetActive(true);
  EXPECT_TRUE(scheduler_.GetActive());
  EXPECT_EQ(scheduler_.Version(), "2.0.9");
  scheduler_.Close();
  EXPECT_FALSE(scheduler_.GetActive());
}

TEST_P(TaskSchedulerTest, RefreshSortsWithoutRegardToCase) {
  scheduler_.Open();
  for (const char* name : {"Beta", "alpha", "Gamma"}) Save(name);
  scheduler_.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  // The hook runs for each task as Refresh loads it, and clearing can_add leaves that task out of
  // the list.
  scheduler_.OnBeforeTaskAdded = [](TTaskScheduler*, TTaskItem* task, bool& can_add) {
    can_add = task->Name() != "Beta";
  };
  scheduler_.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Gamma"}));
}

TEST_P(TaskSchedulerTest, DuplicateNames) {
  scheduler_.Open();
  Save("Backup");
  scheduler_.Refresh();
  ASSERT_EQ(scheduler_.Count(), 1);
  TTaskItem* listed = scheduler_.GetItem(0);
  // In the first generation a second item with a taken name is refused unless Duplicate is
  // tdActivateFirst, which hands back the item already listed.
  if (GetParam()) {
    try {
      scheduler_.CreateNewItem("Backup");
      ADD_FAILURE();
    } catch (const ETaskError& e) {
      EXPECT_STREQ(e.what(), "Task with the name \"Backup\" already exists.");
    }
    scheduler_.Duplicate = tdActivateFirst;
    EXPECT_EQ(scheduler_.CreateNewItem("Backup"), listed);
  } else {
    // The second generation lists plain names and looks for "Backup.job".
    TTaskItem* second = scheduler_.ActivateTask("Backup");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, listed);
    EXPECT_EQ(scheduler_.Count(), 2);
    scheduler_.Duplicate = tdActivateFirst;
    EXPECT_EQ(scheduler_.CreateNewItem("Backup"), second);
  }
  EXPECT_EQ(scheduler_.ActivateTask("Nothing"), nullptr);
}

TEST_P(TaskSchedulerTest, ItemsOutOfBounds) {
  scheduler_.Open();
  Save("One");
  scheduler_.Refresh();
  // Both -1 and Count() are out of range, and the message carries the bad index.
  for (int index : {-1, scheduler_.Count()}) {
    try {
      scheduler_.GetItem(index);
      ADD_FAILURE();
    } catch (const ESchedulerError& e) {
      EXPECT_EQ(std::string(e.what()), "Task index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST_P(TaskSchedulerTest, DeleteRemovesTheTaskAndItsLines) {
  scheduler_.Open();
  Save("Nightly");
  // The store mark picks out this store's block in the crontab, where the saved daily task has
  // exactly one line.
  std::string mark = StoreMark(dir_ + "/store");
  EXPECT_EQ(CrontabBlockLines(test::ReadBytes(dir_ + "/crontab"), mark).size(), 1u);
  scheduler_.Refresh();
  scheduler_.DeleteTask("Nightly");
  EXPECT_EQ(scheduler_.Count(), 0);
  EXPECT_TRUE(CrontabBlockLines(test::ReadBytes(dir_ + "/crontab"), mark).empty());
  // Deleting a task that is already gone throws a service error.
  EXPECT_THROW(scheduler_.DeleteTask("Nightly"), EServiceError);
}

TEST_P(TaskSchedulerTest, BadNamesAndRemoteComputersAreRefused) {
  scheduler_.Open();
  for (const char* bad : {"a/b", ".x", "two\nlines"}) {
    EXPECT_THROW(scheduler_.CreateNewItem(bad), ETaskError) << bad;
  }
  // Only the local computer is accepted, and an empty target reads back as the local host name.
  EXPECT_THROW(scheduler_.SetTargetComputer("\\\\fileserver"), EServiceError);
  EXPECT_NO_THROW(scheduler_.SetTargetComputer(""));
  EXPECT_NE(scheduler_.GetTargetComputer().find("testhost"), std::string::npos);
}

// A task saved with the hidden flag is left out of Refresh until ShowHidden is set.
TEST(TaskSchedulerHiddenTest, HiddenTasksOnlyWhenAsked) {
  std::string dir = test::MakeTempDir("hidden");
  test::ScopedEnvVar crontab("LORVANT_CRONTAB", (dir + "/crontab").c_str());
  test::FakeSchedSystem sys;
  TTaskScheduler scheduler(dir + "/store");
  scheduler.Open();
  TTaskItem* item = scheduler.CreateNewItem("Quiet");
  item->SetApplicationName("/bin/true");
  item->SetVistaFlags(item->GetVistaFlags() | VistaFlagOf(tfvHidden));
  item->Deactivate(true);
  scheduler.Refresh();
  EXPECT_EQ(scheduler.Count(), 0);
  scheduler.ShowHidden = true;
  scheduler.Refresh();
  EXPECT_EQ(scheduler.Count(), 1);
}

}  // namespace
}  // namespace lorvant
