/*
 * Covers the session save flow, the batch-file dialog, the about box, two small viewer windows,
 * the hyperlink widget and the file-filter conversion. SaveFlowTest connects a TSessionManager to
 * a TSimpleBatchFileCreator, giving both factories that build real dialogs. Each dialog is
 * answered by a test::OnNextModal hook registered before the blocking SaveSession call.
 * FakeDesktop collects the messages and opened paths, and ErrorRecorder collects error reports, so
 * the tests can assert that a user mistake reaches the user and not the report.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "diagnostics/ExceptionReport.h"
#include "fs/AppFolders.h"
#include "os/SystemInfo.h"
#include "os/VersionUtil.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/SessionSaver.h"
#include "splittasks/SimpleBatchFileCreator.h"
#include "support/TestEnv.h"
#include "ui/AboutBox.h"
#include "ui/BatchFileCreateDlg.h"
#include "ui/FileNameEdit.h"
#include "ui/HyperLink.h"
#include "ui/KeyboardCheck.h"
#include "ui/LogViewerForm.h"
#include "ui/SessionSaveDlg.h"
#include "ui/UiTestSupport.h"
#include "ui/VersionLabel.h"
#include "ui/WebBrowserForm.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// Every test saves the same session, a source with a blank in its name, an output folder and 500
// lines per split, into a fresh temporary folder.
class SaveFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("save");
    batch_.SetDialogFactory([] { return std::make_unique<TSimpleBatchFileCreateDlg>(); });
    // This name is written into the script as task="<session file>" (checked in the batch test).
    batch_.OptionName = "task";
    manager_.SetDialogFactory([] { return std::make_unique<TSessionSaveDlg>(); });
    // The blank in the source name shows that names are carried verbatim into the dialog's
    // description.
    session_.SourceFile = dir_ + "/big data.csv";
    session_.DestFolder = dir_ + "/out";
    session_.MaxLines = 500;
  }
  // Saves through the dialog, typing name and pressing button there.
  bool Save(const std::string& name, const char* button) {
    // The hook must be registered before SaveSession, which blocks while the dialog is open.
    // button picks "OK", "Cancel", or otherwise the batch button.
    test::OnNextModal<TSessionSaveDlg>([name, button](TSessionSaveDlg* dlg) {
      test::Child<TFileNameEdit>(dlg, "edtSessionFile")->SetText(name);
      QPushButton* b = std::string(button) == "OK" ? test::Child<QPushButton>(dlg, "btnSave")
                       : std::string(button) == "Cancel"
                           ? test::Child<QPushButton>(dlg, "btnCancel")
                           : test::Child<QPushButton>(dlg, "btnBatch");
      b->click();
      // When a name check fails, the dialog stays open. Rejecting it here lets SaveSession return
      // false instead of hanging.
      if (dlg->isVisible()) dlg->reject();  // a failed check keeps it open
    });
    return manager_.SaveSession(&session_);
  }

  test::FakeDesktop desktop_;
  test::ErrorRecorder errors_;
  std::string dir_;
  // Declared before manager_, which keeps its address. The reverse order would hand manager_ an
  // object not yet built.
  TSimpleBatchFileCreator batch_{nullptr};
  TSessionManager manager_{&batch_};
  TFileSplitSession session_;
};

// Worked case: the bare name "my task" becomes "my_task.sft" in the program's folder under the
// documents path. The blank turns into an underscore and the extension is added.
TEST_F(SaveFlowTest, ABareNameGoesToTheDocumentsFolderAndTheTaskIsWritten) {
  std::string description;
  test::OnNextModal<TSessionSaveDlg>([&description](TSessionSaveDlg* dlg) {
    description = test::Child<QLabel>(dlg, "lblSessionDesc")->text().toStdString();
    test::Child<TFileNameEdit>(dlg, "edtSessionFile")->SetText("my task");
    test::Child<QPushButton>(dlg, "btnSave")->click();
  });
  EXPECT_TRUE(manager_.SaveSession(&session_));
  // The description quotes source, destination and line limit as the session holds them, with two
  // blanks before "To".
  EXPECT_EQ(description, "Save Session (From : " + dir_ + "/big data.csv  To : " + dir_ +
                             "/out  Max Lines per Split File: 500)");
  const std::string saved = GetDocumentsPath() + "/Lorvant/my_task.sft";
  EXPECT_EQ(session_.FileName, saved);
  TFileSplitSession back;
  back.ReadFromFile(saved);
  EXPECT_EQ(back.SourceFile, session_.SourceFile);
  EXPECT_EQ(back.MaxLines, 500);
  // The check created the file with one empty line; the save backed that up.
  EXPECT_EQ(test::ReadBytes(saved + ".bak"), "\r\n");
  // A saved task is put at the front of the session's list of saved tasks.
  EXPECT_EQ(session_.SavedTaskList().Items().front(), saved);

  // Saving again keeps the previous task as the backup.
  const std::string before = test::ReadBytes(saved);
  session_.MaxLines = 7;
  // MaxLines is changed first, so the new file differs from the previous one, which must now be
  // the backup.
  EXPECT_TRUE(Save(saved, "OK"));
  EXPECT_EQ(test::ReadBytes(saved + ".bak"), before);
}

TEST_F(SaveFlowTest, NameChecksKeepTheDialogOpenWithTheirMessage) {
  // A name of blanks only, and a path in a folder that does not exist, each fail with their own
  // message, in that order. The second message quotes the path and the system's reason.
  EXPECT_FALSE(Save("   ", "OK"));
  EXPECT_FALSE(Save(dir_ + "/missing folder/t.sft", "OK"));
  ASSERT_EQ(desktop_.messages.size(), 2u);
  EXPECT_EQ(desktop_.messages[0], "Please choose/enter Sessoin file.");
  EXPECT_EQ(desktop_.messages[1], "Can not create Session file \"" + dir_ +
                                      "/missing folder/t.sft\": No such file or directory, "
                                      "please select another file.");
  // A name with a folder keeps its blanks; Cancel writes nothing.
  EXPECT_FALSE(Save(dir_ + "/my task", "Cancel"));
  EXPECT_FALSE(test::PathExists(dir_ + "/my task.sft"));
  EXPECT_TRUE(Save(dir_ + "/my task", "OK"));
  EXPECT_EQ(session_.FileName, dir_ + "/my task.sft");
  // Cancelled later, a task saved before still counts as saved.
  EXPECT_TRUE(Save("ignored", "Cancel"));
}

// Save through the batch button, then check the batch dialog's fields. The log and script names
// are derived from the task name: nightly.sft gives nightly.log and nightly.sh.
TEST_F(SaveFlowTest, SaveAndMakeBatchFileWritesTheScriptAndOpensItInTheEditor) {
  std::vector<std::string> boxes;
  test::OnNextModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg* dlg) {
    boxes = {test::Child<QLabel>(dlg, "lblSessionFile")->text().remove(QChar('&')).toStdString(),
             test::Child<TFileNameEdit>(dlg, "edtSessionFile")->Text(),
             test::Child<TFileNameEdit>(dlg, "edtLogFile")->Text(),
             test::Child<TFileNameEdit>(dlg, "edtBatchFile")->Text()};
    EXPECT_TRUE(test::Child<QPushButton>(dlg, "btnScheduleTask")->isEnabled());
    // An empty log file name is refused and the dialog stays open.
    test::Child<TFileNameEdit>(dlg, "edtLogFile")->SetText("");
    // With an empty log name, OK shows a message and leaves the dialog open. Restoring the derived
    // name then lets OK go through.
    test::Child<QPushButton>(dlg, "btnOK")->click();
    EXPECT_TRUE(dlg->isVisible());
    test::Child<TFileNameEdit>(dlg, "edtLogFile")->SetText(boxes[2]);
    test::Child<QPushButton>(dlg, "btnOK")->click();
  });
  EXPECT_TRUE(Save(dir_ + "/nightly.sft", "Batch"));
  const std::string script = dir_ + "/nightly.sh";
  EXPECT_EQ(boxes, (std::vector<std::string>{"Task File", dir_ + "/nightly.sft",
                                             dir_ + "/nightly.log", script}));
  // The messages come in order: the refusal of the empty log name, then the report that the script
  // was created.
  EXPECT_EQ(desktop_.messages, (std::vector<std::string>{"Please enter log file name.",
                                                         "File " + script + " Created."}));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{script});
  EXPECT_NE(test::ReadBytes(script).find("task=\"" + dir_ + "/nightly.sft\""), std::string::npos);
  // The script is written with the owner's execute bit set, so it can be run directly.
  EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

// The about box shows the product name with the build architecture in parentheses, and the version
// filled from the executable. Its link row stays hidden, and clicking it opens nothing.
TEST(AboutBoxTest, ShowsTheProductVersionAndAnEmptyLinkRow) {
  test::FakeDesktop desktop;
  std::string product, version, link;
  bool link_shown = true, on_ok = false;
  std::vector<std::string> problems;
  test::OnNextModal<TAboutBox>([&](TAboutBox* box) {
    product = test::Child<QLabel>(box, "ProductName")->text().toStdString();
    version = test::Child<TVersionLabel>(box, "lblVersion")->text().toStdString();
    link_shown = test::Child<THyperLink>(box, "lnkTarget")->isVisible();
    on_ok = test::KeyboardFocus(box) == test::Child<QPushButton>(box, "OKButton");
    problems = test::AcceleratorProblems(box);
    test::Child<THyperLink>(box, "lnkTarget")->click();  // no link kind: nothing happens
    test::Child<QPushButton>(box, "OKButton")->click();
  });
  TAboutBoxDialog dialog;
  dialog.ProductName = "Lorvant";
  // Execute returns true when the box is closed with OK, which the hook does.
  EXPECT_TRUE(dialog.Execute());
  // The box and the error report say the same of the build's architecture.
  TExceptionReport report;
  report.Prepare("Disk full", "");
  const std::string app_version = report.Fields.Get("app_version");
  const std::string architecture = " (" + GetAppArchitecture() + ")";
  EXPECT_EQ(product, "Lorvant" + architecture);
  // The report's app_version ends with the same architecture suffix that the about box appends.
  EXPECT_EQ(app_version.substr(app_version.size() - architecture.size()), architecture);
#if defined(__x86_64__)
  EXPECT_EQ(product, "Lorvant (x64)");
#endif
  EXPECT_TRUE(on_ok);
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(version, FillVersionMask("Version %s.%s (Release %s Build %s)",
                                     GetFileVersionString(GetExeName())));
  EXPECT_FALSE(link_shown);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(FillVersionMask("Version %s.%s (Release %s Build %s)", "1.0.1.201208"),
            "Version 1.0 (Release 1 Build 201208)");
  EXPECT_EQ(FillVersionMask("Version %s.%s (Release %s Build %s)", "x.x.x.x"),
            "Version x.x (Release x Build x)");
}

// Both windows are shown with exec. The focus must start in their main content, and Escape must
// end exec with Rejected.
TEST(SmallWindowsTest, TheLogAndThePageTakeTheKeyboardAndEscapeCloses) {
  TLogViewerForm log;
  log.SetText("one\r\ntwo");
  TWebBrowserForm page;
  page.SetPage("<p>Solved</p>");
  const struct {
    QDialog* dialog;
    QWidget* first;
  } cases[] = {{&log, test::Child<QPlainTextEdit>(&log, "memLog")},
               {&page, test::Child<TPageView>(&page, "brwContent")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog->windowTitle().toStdString());
    bool focused = false, closed = false;
    test::OnNextModal<QDialog>([&](QDialog* shown) {
      focused = test::KeyboardFocus(shown) == c.first;
      closed = test::EscapeCloses(shown);
      // Rejecting when Escape did not work keeps exec from blocking, and the assertion then fails.
      if (!closed) shown->reject();
    });
    EXPECT_EQ(c.dialog->exec(), QDialog::Rejected);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(closed);
  }
}

// Each click hands the address to the desktop, even when the desktop then fails. That is why four
// attempts are recorded below. Three of the codes give a fixed message, and the last gives none.
TEST(HyperLinkTest, OpensItsAddressAndSaysWhyWhenTheDesktopCannot) {
  test::FakeDesktop desktop;
  THyperLink link;
  link.click();  // no address: nothing, and it stays blue
  EXPECT_TRUE(desktop.opened.empty());
  // The colour changes only after a click that had an address to open.
  EXPECT_EQ(link.LinkColor(), QColor(Qt::blue));
  link.URL = "http://127.0.0.1:9/";
  struct Case {
    int code;
    const char* message;
  } cases[] = {{2, "The specified file was not found."},
               {31, "There is no application associated with the given filename extension."},
               {7, "Unknownrror in ShellExecte."},
               {42, nullptr}};
  for (const Case& c : cases) {
    desktop.messages.clear();
    // The fake desktop returns this code for the next open, and the link turns it into its
    // message.
    desktop.open_code = c.code;
    link.click();
    EXPECT_EQ(desktop.messages,
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  EXPECT_EQ(desktop.opened.size(), 4u);
  EXPECT_EQ(link.LinkColor(), QColor(128, 0, 128));  // visited
}

// Each "description|pattern" pair becomes one Qt filter, and pairs are joined by ";;". Worked
// case: "Txt Files (*.*)|*.txt" becomes "Txt Files (*.txt)": the pattern replaces the one in the
// description, and "; " separators become blanks.
TEST(DesktopTest, FiltersBecomeQtNameFilters) {
  EXPECT_EQ(QtNameFilters("Split File Task (*.sft)|*.sft"), "Split File Task (*.sft)");
  EXPECT_EQ(QtNameFilters("Txt Files (*.*)|*.txt|JSON Files (*.json; *.jsonl)|*.json; *.jsonl"),
            "Txt Files (*.txt);;JSON Files (*.json *.jsonl)");
}

}  // namespace
}  // namespace lorvant

namespace lorvant {
namespace {

// A batch file in a folder that does not exist is the user's mistake: the
// dialog says why and stays open with the focus on the name, no report.
TEST_F(SaveFlowTest, ABatchFileThatCannotBeWrittenIsToldInTheDialog) {
  // The folder does not exist, so writing the script fails after the task itself has been saved.
  const std::string script = dir_ + "/no such folder/nightly.sh";
  bool still_open = false;
  bool focus_on_name = false;
  test::OnNextModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg* dlg) {
    test::Child<TFileNameEdit>(dlg, "edtBatchFile")->SetText(script);
    test::Child<QPushButton>(dlg, "btnOK")->click();
    still_open = dlg->isVisible();
    focus_on_name =
        dlg->focusWidget() == test::Child<TFileNameEdit>(dlg, "edtBatchFile")->LineEdit();
    dlg->reject();
  });
  // SaveSession still returns true: the task file was written even though no script was made.
  EXPECT_TRUE(Save(dir_ + "/nightly.sft", "Batch"));
  EXPECT_TRUE(still_open);
  EXPECT_TRUE(focus_on_name);
  EXPECT_EQ(desktop_.messages, std::vector<std::string>{"Cannot create file \"" + script +
                                                        "\". No such file or directory"});
  // The failure reaches the user as a message only. No error report is recorded, and nothing is
  // opened.
  EXPECT_TRUE(errors_.reported.empty());
  EXPECT_TRUE(desktop_.opened.empty());
}

// Each dialog starts in its first field, has its accelerators, and Escape
// closes it as Cancel would.
TEST_F(SaveFlowTest, DialogsStartInTheirFirstFieldAndEscapeClosesThem) {
  // The save dialog is closed by Escape from its first field, so SaveSession returns false.
  bool save_seen = false;
  test::OnNextModal<TSessionSaveDlg>([&](TSessionSaveDlg* dlg) {
    save_seen = true;
    EXPECT_EQ(dlg->focusWidget(), test::Child<TFileNameEdit>(dlg, "edtSessionFile")->LineEdit());
    EXPECT_EQ(test::AcceleratorProblems(dlg), std::vector<std::string>{});
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
  });
  EXPECT_FALSE(manager_.SaveSession(&session_));
  EXPECT_TRUE(save_seen);

  bool batch_seen = false;
  // The save dialog is answered with a path and the batch button, which leads to the batch dialog
  // handled next.
  test::OnNextModal<TSessionSaveDlg>([&](TSessionSaveDlg* dlg) {
    test::Child<TFileNameEdit>(dlg, "edtSessionFile")->SetText(dir_ + "/nightly.sft");
    test::Child<QPushButton>(dlg, "btnBatch")->click();
  });
  test::OnNextModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg* dlg) {
    batch_seen = true;
    EXPECT_EQ(dlg->focusWidget(), test::Child<TFileNameEdit>(dlg, "edtSessionFile")->LineEdit());
    EXPECT_EQ(test::AcceleratorProblems(dlg), std::vector<std::string>{});
    EXPECT_EQ(test::Child<QLabel>(dlg, "lblSessionFile")->text().remove('&').toStdString(),
              "Task File");
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
  });
  // Escaping the batch dialog keeps the saved task but makes no script and shows no message.
  EXPECT_TRUE(manager_.SaveSession(&session_));  // the task is saved; the script is not made
  EXPECT_TRUE(batch_seen);
  EXPECT_FALSE(test::PathExists(dir_ + "/nightly.sh"));
  EXPECT_TRUE(desktop_.messages.empty());
}

}  // namespace
}  // namespace lorvant
