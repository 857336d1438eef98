/*
 * Tests the start window against a fake desktop that records opened links, messages, file filters
 * and picker start folders, and an error recorder that collects reported faults. Each test starts
 * with no recent-task list, no saved-task config and a fresh temporary folder. MakeTask writes a
 * three-line text file and saves a split task for it, which puts that task first among saved
 * tasks. Split and log windows open modally, so their handling is registered with OnNextModal
 * before the call that opens them; the call returns only after the window closes.
 */
#include "ui/MainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "base/RunMode.h"
#include "fs/AppFolders.h"
#include "fs/FileUtil.h"
#include "log/Log.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/TaskMRUList.h"
#include "support/TestEnv.h"
#include "ui/FileNameEdit.h"
#include "ui/FileSplitForm.h"
#include "ui/LinkButton.h"
#include "ui/LogViewerForm.h"
#include "ui/UiTestSupport.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removing the recent list before any form is built means a TMainForm reads no recent tasks
    // unless the test writes the file itself.
    fs::remove(RecentTaskListFile());
    dir_ = test::MakeTempDir("main");
    // The saved-task list starts empty for every test.
    fs::remove_all(test::TestRoot() + "/config");
  }
  // Windowed run is switched back off so that a test which turns it on does not carry it into the
  // next test.
  void TearDown() override { SetWindowedRun(false); }

  // Keeps only the texts of links that are not hidden, in slot order. An empty result therefore
  // means no link in that group is shown.
  std::vector<std::string> Shown(const std::array<TLinkButton*, TMainForm::kLinks>& links) {
    std::vector<std::string> out;
    for (TLinkButton* link : links) {
      if (!link->isHidden()) out.push_back(link->text().toStdString());
    }
    return out;
  }
  // With MaxLines 2, the three lines a, b and c split into two output files. The run test checks
  // for the second one, 2.txt.
  std::string MakeTask(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    const std::string source = folder + "/" + name + ".txt";
    test::WriteBytes(source, "a\nb\nc\n");
    TFileSplitSession session;
    session.SourceFile = source;
    session.DestFolder = folder + "/" + name + "_out";
    session.MaxLines = 2;
    const std::string task = folder + "/" + name + ".sft";
    session.SaveToFile(task);  // also makes it the most recent saved task
    return task;
  }

  test::FakeDesktop desktop_;
  // Faults reported while the form runs collect here. Most tests expect it to stay empty.
  test::ErrorRecorder errors_;
  std::string dir_;
};

TEST_F(MainFormTest, FirstStartShowsHeadingsNewTaskAndMoreOnly) {
  TMainForm form(nullptr);
  EXPECT_EQ(form.windowTitle().toStdString(), "Lorvant");
  EXPECT_TRUE(Shown(form.RecentTaskLinks()).empty());
  EXPECT_TRUE(Shown(form.SavedTaskLinks()).empty());
  EXPECT_FALSE(test::Child<TLinkButton>(&form, "alblWizard")->isHidden());
  EXPECT_FALSE(test::Child<TLinkButton>(&form, "lblSavedTaskMore")->isHidden());
  EXPECT_TRUE(errors_.reported.empty());

  // Menus in order; the windows still to come are there but disabled.
  std::vector<std::string> menus;
  for (QAction* a : form.menuBar()->actions()) menus.push_back(a->text().toStdString());
  EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Tools", "&Help"}));
  std::vector<std::string> help;
  // Index 2 is Help, following the menu order checked just above.
  for (QAction* a : form.menuBar()->actions()[2]->menu()->actions()) {
    help.push_back(a->isSeparator() ? "-" : a->text().remove('&').toStdString());
  }
  EXPECT_EQ(help, (std::vector<std::string>{"Content", "-", "Show Log", "Open Exception File", "-",
                                            "Homepage", "Support Email", "-", "Check Update",
                                            "About Lorvant"}));
  EXPECT_TRUE(test::Child<QAction>(&form, "actScheduledTasks")->isEnabled());
  EXPECT_TRUE(test::Child<QAction>(&form, "actCheckUpdate")->isEnabled());
  test::Child<QAction>(&form, "actContents")->trigger();
  test::Child<QAction>(&form, "actSupportEmail")->trigger();
  // Each of the two triggers adds one entry to the opened list, in trigger order.
  ASSERT_EQ(desktop_.opened.size(), 2u);
  EXPECT_EQ(desktop_.opened[0], "http://127.0.0.1:1/lorvant/?from=help-menu");
  EXPECT_TRUE(desktop_.opened[1].starts_with("mailto:"));
}

TEST_F(MainFormTest, ARunFromTheSplitWindowBecomesTheFirstRecentTask) {
  // This is set before the form is built, so the form is constructed in windowed-run mode.
  SetWindowedRun(true);
  TMainForm form(nullptr);
  const std::string task = MakeTask(dir_, "orders");
  TFileSplitForm* split = form.SplitForm();
  // The callback runs inside the modal split window. It clicks Split, waits for runFinished so
  // that the run has ended, then closes the window so that OpenSavedTaskFile can return.
  test::OnNextModal<TFileSplitForm>([&](TFileSplitForm* f) {
    QSignalSpy finished(f, &TFileSplitForm::runFinished);
    test::Child<QPushButton>(f, "btnSplit")->click();
    test::WaitForSignals(finished);
    f->close();
  });
  form.OpenSavedTaskFile(task);
  EXPECT_TRUE(test::PathExists(dir_ + "/orders_out/2.txt"));
  const std::vector<std::string> recent = Shown(form.RecentTaskLinks());
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_TRUE(recent[0].ends_with("  orders.txt")) << recent[0];
  // A recent link is a 19-character timestamp, two spaces and the source name. For orders.txt that
  // is 19 + 2 + 10 = 31 characters, the same as the pattern string.
  EXPECT_EQ(recent[0].size(), std::string("yyyy-mm-dd hh:nn:ss  orders.txt").size());
  EXPECT_EQ(Shown(form.SavedTaskLinks()), std::vector<std::string>{"orders.sft"});
  // The split window fetched before the run is the one that loaded the opened task.
  EXPECT_EQ(split->Session().FileName, task);
  EXPECT_TRUE(errors_.reported.empty());
}

TEST_F(MainFormTest, SevenSavedTasksShowTheFiveMostRecentEachOpeningItsOwnFile) {
  std::vector<std::string> tasks;
  // The tasks are saved t1 to t6, then other/t6, so the newest comes last. Only five links are
  // shown, newest first, and the two t6 links belong to different folders.
  for (int i = 1; i <= 6; ++i) tasks.push_back(MakeTask(dir_, "t" + std::to_string(i)));
  // The same file name in another folder: its link opens its own file.
  tasks.push_back(MakeTask(dir_ + "/other", "t6"));
  TMainForm form(nullptr);
  EXPECT_EQ(Shown(form.SavedTaskLinks()),
            (std::vector<std::string>{"t6.sft", "t6.sft", "t5.sft", "t4.sft", "t3.sft"}));
  EXPECT_EQ(form.SavedTaskPath(0), tasks[6]);
  EXPECT_EQ(form.SavedTaskPath(1), tasks[5]);

  // Opening the older t6 loads that file and moves it to the front.
  test::OnNextModal<TFileSplitForm>([](TFileSplitForm* f) { f->close(); });
  // Slot 1 holds tasks[5], the older t6. Opening it loads its own text file and moves it to slot
  // 0.
  form.OpenSavedTask(1);
  EXPECT_EQ(test::Child<TFileNameEdit>(form.SplitForm(), "edtToSplitFile")->Text(),
            dir_ + "/t6.txt");
  EXPECT_EQ(form.SavedTaskPath(0), tasks[5]);
  EXPECT_EQ(form.SavedTaskPath(1), tasks[6]);

  // "More ..." opens any task file; a cancelled picker does nothing.
  form.actOpenSessionExecute();
  desktop_.files = {tasks[0]};
  test::OnNextModal<TFileSplitForm>([](TFileSplitForm* f) { f->close(); });
  form.actOpenSessionExecute();
  EXPECT_EQ(form.SavedTaskPath(0), tasks[0]);
}

TEST_F(MainFormTest, AMalformedRecentTaskLineIsReportedWithoutACrash) {
  MakeTask(dir_, "saved");
  // The list holds a valid line, an unparsable one and another valid line, each ending in CRLF,
  // with fields separated by '|'.
  test::WriteBytes(RecentTaskListFile(), "2026-12-01 10:00:00|" + dir_ +
                                             "/a.sft|a.txt\r\nbroken line\r\n"
                                             "2026-12-01 09:00:00|" +
                                             dir_ + "/c.sft|c.txt\r\n");
  TMainForm form(nullptr);
  ASSERT_EQ(errors_.reported.size(), 1u);
  // Only the entry before the broken line appears; the one after it is not shown either.
  EXPECT_EQ(Shown(form.RecentTaskLinks()), std::vector<std::string>{"2026-12-01 10:00:00  a.txt"});
  // The saved-task refresh that would follow is skipped.
  EXPECT_TRUE(Shown(form.SavedTaskLinks()).empty());
}

TEST_F(MainFormTest, ATaskWhoseSourceIsGoneIsToldInAMessageAndTheWindowNotShown) {
  const std::string task = MakeTask(dir_, "gone");
  test::WriteBytes(RecentTaskListFile(), "2026-12-01 10:00:00|" + task + "|gone.txt\r\n");
  fs::remove(dir_ + "/gone.txt");
  TMainForm form(nullptr);
  const std::string error = "Cannot open file \"" + dir_ + "/gone.txt\". No such file or directory";
  // Both openings should end in the same message box text, with no fault reported and no window
  // shown.
  form.OpenRecentTask(0);  // would block in the window's loop if it were shown
  form.OpenSavedTask(0);
  // The text file moved away is the user's to mend, not a fault to report.
  EXPECT_EQ(desktop_.messages, (std::vector<std::string>{error, error}));
  EXPECT_TRUE(errors_.reported.empty());
  EXPECT_FALSE(form.SplitForm()->isVisible());
}

// Ctrl+N, Ctrl+O, F1 and Ctrl+Q do what their menu items and links do.
TEST_F(MainFormTest, TheUsualShortcutsReachTheirActions) {
  TMainForm form(nullptr);
  form.show();
  // Each press first reactivates the form, then sends the key sequence to it.
  auto press = [&form](QKeySequence keys) {
    QApplication::setActiveWindow(&form);  // the window shown before may have kept it
    QTest::keySequence(&form, keys);
  };
  bool split_shown = false;
  test::OnNextModal<TFileSplitForm>([&split_shown](TFileSplitForm* split) {
    split_shown = true;
    split->close();
  });
  press(QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_TRUE(split_shown);
  // No file is queued, so the picker opened by Ctrl+O is cancelled. Only its filter is recorded.
  press(QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(desktop_.filters, std::vector<std::string>{"Split File Task (*.sft)|*.sft"});
  press(QKeySequence(Qt::Key_F1));
  ASSERT_EQ(desktop_.opened.size(), 1u);
  EXPECT_TRUE(desktop_.opened[0].ends_with("?from=help-menu")) << desktop_.opened[0];
  // Closing the only window must not end the tests' application.
  const bool quit_on_close = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  press(QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_FALSE(form.isVisible());
  QApplication::setQuitOnLastWindowClosed(quit_on_close);
  // The File menu still shows its two items only.
  EXPECT_EQ(test::Child<QAction>(&form, "mniSplit")->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(test::Child<QAction>(&form, "actExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(test::Child<QAction>(&form, "actContents")->shortcut(), QKeySequence(Qt::Key_F1));
  // The File menu holds exactly two actions, with no separators.
  EXPECT_EQ(form.menuBar()->actions().front()->menu()->actions().size(), 2);
}

// "More ..." starts where saved tasks go, else in the documents folder.
TEST_F(MainFormTest, MoreStartsInTheFolderOfSavedTasks) {
  const std::string documents = GetDocumentsPath();
  ASSERT_FALSE(documents.empty());
  // Without the Lorvant folder, the first click starts the picker in the documents folder. After
  // the folder is created, the second click starts in it.
  fs::remove_all(documents + "/Lorvant");
  TMainForm form(nullptr);
  test::Child<TLinkButton>(&form, "lblSavedTaskMore")->click();
  fs::create_directories(documents + "/Lorvant");
  test::Child<TLinkButton>(&form, "lblSavedTaskMore")->click();
  EXPECT_EQ(desktop_.starts, (std::vector<std::string>{documents, documents + "/Lorvant"}));
}

// A "&" in a task's file name is shown as it is, not taken as an accelerator.
TEST_F(MainFormTest, AnAmpersandInATaskNameIsShown) {
  MakeTask(dir_, "this & that");
  TMainForm form(nullptr);
  // The link text doubles the '&' so that Qt shows a literal ampersand. The accessible name keeps
  // the single one.
  EXPECT_EQ(Shown(form.SavedTaskLinks()), std::vector<std::string>{"this && that.sft"});
  EXPECT_EQ(form.SavedTaskLinks()[0]->accessibleName().toStdString(), "this & that.sft");
}

TEST_F(MainFormTest, TheLogViewerShowsTheLogAsItWasAtEachOpening) {
  TMainForm form(nullptr);
  std::vector<std::string> seen;
  auto look = [&seen](TLogViewerForm* viewer) {
    seen.push_back(test::Child<QPlainTextEdit>(viewer, "memLog")->toPlainText().toStdString());
    viewer->close();
  };
  test::OnNextModal<TLogViewerForm>(look);
  // Each opening should capture the log at that moment. The line logged in between should appear
  // only in the second capture.
  form.ShowLog1Click();
  TLog::Global()->Debug("a line logged between the two openings");
  test::OnNextModal<TLogViewerForm>(look);
  form.ShowLog1Click();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].find("a line logged between"), std::string::npos);
  EXPECT_NE(seen[1].find("a line logged between"), std::string::npos);
}

}  // namespace
}  // namespace lorvant
