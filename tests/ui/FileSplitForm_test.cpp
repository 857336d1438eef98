/*
 * Drives the split window end to end against real files in a fresh temporary folder: each test
 * picks a source, sets options in the form's child widgets found by object name, presses Split or
 * Save Task, and then checks the pieces on disk, the labels, the output memo and the session the
 * form kept. The fixture writes a 1000-line source before each test and hands the form a session
 * manager whose save dialog factory counts the dialogs it makes. A fake desktop records the
 * messages, questions and picker starts the form produces and replays scripted answers, and an
 * error recorder must stay empty whenever no report is expected. Counting and splitting finish
 * after the triggering call returns, so tests wait on the form's linesCounted and runFinished
 * signals before reading any result.
 */
#include "ui/FileSplitForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "engine/ProgressConvertOutputer.h"
#include "splittasks/FileSplitSession.h"
#include "splittasks/SessionSaver.h"
#include "support/TestEnv.h"
#include "textio/FileLineCountCache.h"
#include "ui/FileNameEdit.h"
#include "ui/GUIProgressMonitor.h"
#include "ui/SessionSaveDlg.h"
#include "ui/UiTestSupport.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

std::string Lines(int64_t from, int64_t to) {
  std::string text;
  for (int64_t i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Each test gets its own folder, source, session manager and form; the form is constructed last
// and destroyed first, so it never outlives the manager whose address it holds.
class FileSplitFormTest : public ::testing::Test {
 protected:
  // The source is written with bare LF line ends; the pieces the tests read back end every line
  // with CRLF.
  void SetUp() override {
    dir_ = test::MakeTempDir("form");
    source_ = dir_ + "/data.txt";
    test::WriteBytes(source_, Lines(1, 1000));
    // Every dialog the manager asks for bumps save_dialogs_, which lets a test tell whether Save
    // Task got as far as the dialog at all.
    manager_.SetDialogFactory([this] {
      ++save_dialogs_;
      return std::make_unique<TSessionSaveDlg>();
    });
  }
  // The option widgets a running split must disable and re-enable; the loops that check them print
  // each widget's accessible name on failure.
  std::vector<QWidget*> Options() const {
    return {test::Child<TLinesSpinBox>(&form_, "seParts"),
            test::Child<TLinesSpinBox>(&form_, "seHeaderLines"),
            test::Child<QLineEdit>(&form_, "edtMaxBytes"),
            test::Child<QCheckBox>(&form_, "chkCsvRecords"),
            test::Child<QCheckBox>(&form_, "chkKeepLineEnds"),
            test::Child<QComboBox>(&form_, "cmbCompress")};
  }
  std::string Memo() const {
    return test::Child<QPlainTextEdit>(&form_, "memOutput")->toPlainText().toStdString();
  }
  // Sets the source box and waits for its line count.
  void ChooseSource(const std::string& path) {
    // The spy is made before the text changes so a count that finishes at once is still caught. As
    // this is an ASSERT in a void helper, a timeout ends only the helper and the calling test goes
    // on, with the failure recorded.
    QSignalSpy counted(&form_, &TFileSplitForm::linesCounted);
    test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->SetText(path);
    ASSERT_TRUE(test::WaitForSignals(counted));
  }
  void RunToEnd() {
    // Same pattern for a run: the spy exists before the click, so a run that ends quickly is not
    // missed.
    QSignalSpy finished(&form_, &TFileSplitForm::runFinished);
    test::Child<QPushButton>(&form_, "btnSplit")->click();
    ASSERT_TRUE(test::WaitForSignals(finished));
  }

  test::FakeDesktop desktop_;
  test::ErrorRecorder errors_;
  std::string dir_, source_;
  // Declared before form_ because members are built in declaration order and form_ is given
  // &manager_.
  TSessionManager manager_{nullptr};
  int save_dialogs_ = 0;
  TFileSplitForm form_{&manager_};
};

TEST_F(FileSplitFormTest, SplitRunsWithProgressSummaryAndClosingLine) {
  ChooseSource(source_);
  // The proposed output folder sits beside the source and is its stem plus "_split".
  EXPECT_EQ(test::Child<TFileNameEdit>(&form_, "deOutputFolder")->Text(), dir_ + "/data_split");
  EXPECT_EQ(test::Child<QLabel>(&form_, "lblFileLines")->text().toStdString(), "File Lines: 1000");
  EXPECT_EQ(test::Child<QLabel>(&form_, "lblFileSize")->text().toStdString(),
            "File Size: 8.685 KB");
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(300);
  // Snapshot of the cache's count of full counts made, compared after the run.
  const int64_t counts_before = TFileLineCountCache::CountsMade();
  RunToEnd();
  // The run took its total from the label's count: the source was not
  // counted again.
  EXPECT_EQ(TFileLineCountCache::CountsMade(), counts_before);
  // The monitor's total is the line count the label already had.
  EXPECT_EQ(form_.Monitor().Total, 1000);
  EXPECT_EQ(test::Child<QProgressBar>(&form_, "pbSave")->value(),
            test::Child<QProgressBar>(&form_, "pbSave")->maximum());
  EXPECT_EQ(test::Child<QLabel>(&form_, "lblPercent")->text().toStdString(), "100 %");
  EXPECT_TRUE(test::Child<QLabel>(&form_, "lblMessage")
                  ->text()
                  .toStdString()
                  .starts_with("1000 records,    Elapsed: "));
  EXPECT_TRUE(test::Child<QLabel>(&form_, "lblMessage")->text().toStdString().ends_with(".    "));
  EXPECT_TRUE(test::Child<QLabel>(&form_, "lblNotify")->text().isEmpty());
  EXPECT_NE(Memo().find("1000 records,    Elapsed: "), std::string::npos) << Memo();
  // The closing line the memo ends with gives the number of pieces written.
  EXPECT_TRUE(Memo().ends_with("Split to 4 files.")) << Memo();
  EXPECT_EQ(
      test::ReadBytes(dir_ + "/data_split/4.txt"), "line 901\r\n" + [] {
        std::string s;
        for (int i = 902; i <= 1000; ++i) s += "line " + std::to_string(i) + "\r\n";
        return s;
      }());
  // After the run Stop goes grey again and Split can be pressed for the next one.
  EXPECT_FALSE(test::Child<QPushButton>(&form_, "btnStop")->isEnabled());
  EXPECT_TRUE(test::Child<QPushButton>(&form_, "btnSplit")->isEnabled());
  EXPECT_TRUE(errors_.reported.empty());
}

// Stop must leave a clean prefix of the source on disk: whole lines, in order, no gaps or repeats.
TEST_F(FileSplitFormTest, StopMidRunKeepsEveryLineWrittenSoFar) {
  // Large enough that the run is still going when Stop is clicked.
  const int64_t kLines = 3000000;
  // Overwrites the fixture's source before choosing it, so the line count is taken from the large
  // file.
  test::WriteBytes(source_, Lines(1, kLines));
  ChooseSource(source_);
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(1000);
  QSignalSpy finished(&form_, &TFileSplitForm::runFinished);
  // Waiting for a progress bar change makes sure Stop lands while lines are being written, not
  // before the run has begun.
  QSignalSpy progressed(test::Child<QProgressBar>(&form_, "pbSave"), &QProgressBar::valueChanged);
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  EXPECT_TRUE(test::Child<QPushButton>(&form_, "btnStop")->isEnabled());
  EXPECT_FALSE(
      test::Child<QPushButton>(&form_, "btnSplit")->isEnabled());  // no second run meanwhile
  // Calling the Split slot directly while running must not start a second run either; the count of
  // exactly one finish signal below proves it.
  form_.btnSplitClick();  // and not through the slot either
  for (QWidget* w : Options()) EXPECT_FALSE(w->isEnabled()) << w->accessibleName().toStdString();
  ASSERT_TRUE(test::WaitForSignals(progressed));
  test::Child<QPushButton>(&form_, "btnStop")->click();
  ASSERT_TRUE(test::WaitForSignals(finished));
  ASSERT_EQ(finished.count(), 1);
  for (QWidget* w : Options()) EXPECT_TRUE(w->isEnabled()) << w->accessibleName().toStdString();

  // The pieces hold the first lines of the source, in order, and nothing else.
  const int files = static_cast<int>(
      std::distance(fs::directory_iterator(dir_ + "/data_split"), fs::directory_iterator()));
  ASSERT_GT(files, 0);
  std::string joined;
  for (int i = 1; i <= files; ++i) {
    joined += test::ReadBytes(dir_ + "/data_split/" + std::to_string(i) + ".txt");
  }
  int64_t written = 0;
  // Every written line ends in CRLF, so counting LF bytes gives the number of lines written.
  for (char c : joined) written += c == '\n';
  // Fewer lines than the source shows Stop cut the run short.
  EXPECT_LT(written, kLines);
  std::string expected;
  for (int64_t i = 1; i <= written; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(joined, expected);
  // The summary's record count matches what reached the disk.
  EXPECT_TRUE(test::Child<QLabel>(&form_, "lblMessage")
                  ->text()
                  .toStdString()
                  .starts_with(std::to_string(written) + " records,"))
      << test::Child<QLabel>(&form_, "lblMessage")->text().toStdString();
  EXPECT_TRUE(Memo().ends_with("Split to " + std::to_string(files) + " files.")) << Memo();
}

// Each check stops before any run and leaves the focus where the wrong input is.
TEST_F(FileSplitFormTest, ChecksBeforeARunShowTheirMessageAndMoveTheFocus) {
  form_.show();
  // No source.
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  // With no source chosen the message comes first and the text file box gets the focus.
  ASSERT_EQ(desktop_.messages, std::vector<std::string>{"select a text file"});
  EXPECT_EQ(form_.focusWidget(), test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->LineEdit());

  // A folder that is not empty, and the user cancels: nothing is touched.
  ChooseSource(source_);
  const std::string out = dir_ + "/data_split";
  // An output folder holding a subfolder and a file, so it is not empty.
  fs::create_directories(out + "/sub");
  test::WriteBytes(out + "/keep.txt", "mine");
  // The fake desktop answers the next question with false, the user's Cancel.
  desktop_.answers = {false};
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  ASSERT_EQ(desktop_.questions,
            std::vector<std::string>{"Output folder should be empty, delete files in it?"});
  EXPECT_EQ(form_.focusWidget(), test::Child<TFileNameEdit>(&form_, "deOutputFolder")->LineEdit());
  EXPECT_EQ(test::ReadBytes(out + "/keep.txt"), "mine");
  EXPECT_FALSE(form_.Running());

  // OK: the files go, the empty subfolder stays, the pieces are beside it.
  desktop_.answers = {true};
  RunToEnd();
  EXPECT_FALSE(test::PathExists(out + "/keep.txt"));
  EXPECT_TRUE(fs::is_directory(out + "/sub"));
  EXPECT_TRUE(test::PathExists(out + "/1.txt"));
  // With the window's starting line count all 1000 lines went into one piece.
  EXPECT_TRUE(Memo().ends_with("Split to 1 files.")) << Memo();

  // The line count box never holds less than 1.
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(0);
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form_, "seLinesCount")->value(), 1);
}

TEST_F(FileSplitFormTest, AMissingSourceIsShownInTheLabelsAndToldOnceAtSplit) {
  ChooseSource(source_);
  // Typing a path letter by letter: no report per keystroke.
  const std::string missing = dir_ + "/nope.csv";
  // Sets the text once per added letter, starting from dir_ plus "/", as typing would; none of
  // these changes may pop up a message.
  for (size_t n = dir_.size() + 1; n <= missing.size(); ++n) {
    test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->SetText(missing.substr(0, n));
  }
  const std::string error = "Cannot open file \"" + missing + "\". No such file or directory";
  EXPECT_EQ(test::Child<QLabel>(&form_, "lblFileSize")->text().toStdString(), error);
  EXPECT_EQ(test::Child<QLabel>(&form_, "lblFileLines")->text().toStdString(), "File Lines: ");
  // The proposed output folder follows the typed name even though that file does not exist.
  EXPECT_EQ(test::Child<TFileNameEdit>(&form_, "deOutputFolder")->Text(), dir_ + "/nope_split");
  // Leaving the box: the labels say it; nothing pops up.
  emit test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->editingFinished();
  EXPECT_TRUE(desktop_.messages.empty());
  // Split says it once, and no run starts.
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  // Exactly one message, the same text the label shows.
  EXPECT_EQ(desktop_.messages, std::vector<std::string>{error});
  EXPECT_FALSE(form_.Running());
  EXPECT_TRUE(Memo().empty()) << Memo();
  EXPECT_TRUE(errors_.reported.empty());
}

TEST_F(FileSplitFormTest, FillingFromTaskFilesReplacesTheProposalAndKeepsLimits) {
  const std::string task = dir_ + "/t.sft";
  TFileSplitSession session;
  session.SourceFile = source_;
  session.DestFolder = dir_ + "/elsewhere";
  // Zero lines is written to the task file, below the box's minimum.
  session.MaxLines = 0;
  session.WriteToFile(task);
  form_.ReadFromFile(task);
  EXPECT_EQ(test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->Text(), source_);
  EXPECT_EQ(test::Child<TFileNameEdit>(&form_, "deOutputFolder")->Text(), dir_ + "/elsewhere");
  // Read back, the zero becomes 1, the line count box's floor.
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form_, "seLinesCount")->value(), 1);
  // ReadFromFile fills the boxes only; the session's file name stays empty until LoadFromFile.
  EXPECT_TRUE(form_.Session().FileName.empty());  // a recent task is not the task's file

  form_.LoadFromFile(task);
  EXPECT_EQ(form_.Session().FileName, task);

  // A task file that is gone reads as empty values: no file to split.
  try {
    // The task file does not exist, so its values read as empty and the empty source name is what
    // cannot be opened.
    form_.ReadFromFile(dir_ + "/gone.sft");
    ADD_FAILURE() << "filled from a task file that does not exist";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"\". No such file or directory");
  }

  // A task whose source is gone cannot fill the window.
  fs::remove(source_);
  try {
    form_.LoadFromFile(task);
    ADD_FAILURE() << "filled from a task without its source";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + source_ + "\". No such file or directory");
  }
}

TEST_F(FileSplitFormTest, OptionsGoIntoTheSavedTaskAndComeBackFromIt) {
  ChooseSource(source_);
  test::Child<TLinesSpinBox>(&form_, "seHeaderLines")->setValue(3);
  // The size is typed with spaces and a lower-case unit; 10240 K is 10 M, so it comes back as
  // "10M".
  test::Child<QLineEdit>(&form_, "edtMaxBytes")->setText(" 10240k ");
  test::Child<QCheckBox>(&form_, "chkCsvRecords")->setChecked(true);
  test::Child<QCheckBox>(&form_, "chkKeepLineEnds")->setChecked(true);
  const std::string task = dir_ + "/with options.sft";
  // The handler runs on the next modal save dialog, names the task file and presses its Save.
  test::OnNextModal<TSessionSaveDlg>([task](TSessionSaveDlg* dlg) {
    test::Child<TFileNameEdit>(dlg, "edtSessionFile")->SetText(task);
    test::Child<QPushButton>(dlg, "btnSave")->click();
  });
  test::Child<QPushButton>(&form_, "btnSave")->click();
  // One dialog was made, through the manager's factory.
  ASSERT_EQ(save_dialogs_, 1);
  ASSERT_EQ(form_.Session().FileName, task);

  // A second form without a manager reads the task, so nothing carries over from form_ but the
  // file.
  TFileSplitForm back(nullptr);
  back.LoadFromFile(task);
  EXPECT_EQ(test::Child<TLinesSpinBox>(&back, "seHeaderLines")->value(), 3);
  EXPECT_EQ(test::Child<QLineEdit>(&back, "edtMaxBytes")->text().toStdString(), "10M");
  EXPECT_TRUE(test::Child<QCheckBox>(&back, "chkCsvRecords")->isChecked());
  EXPECT_TRUE(test::Child<QCheckBox>(&back, "chkKeepLineEnds")->isChecked());

  // Both ways of filling the window replace every option; a size that does
  // not read as one shows as no limit, a header count out of range as none.
  struct Case {
    const char* options;
    int header_lines;
    const char* max_bytes;
    bool csv, keep_ends;
  };
  // The empty case gives every default; the last gives a header count and a size that do not read
  // as numbers or sizes, shown as 0 and as an empty box, meaning no limit.
  for (const Case& c :
       {Case{"", 0, "", false, false},
        Case{"HeaderLines=2\r\nMaxBytes=512\r\nCsvRecords=1\r\n", 2, "512", true, false},
        Case{"HeaderLines=x\r\nMaxBytes=10 MB\r\nKeepLineEnds=1\r\n", 0, "", false, true}}) {
    SCOPED_TRACE(c.options);
    // The task file is written by hand, CRLF-ended lines under a [Split] section, so each case
    // holds exactly the keys listed.
    test::WriteBytes(task, "[Split]\r\nSourceFile=" + source_ + "\r\nDestFolder=" + dir_ +
                               "/out\r\nMaxLines=7\r\n" + c.options);
    // Both LoadFromFile and ReadFromFile must replace every option.
    for (bool load : {true, false}) {
      // Each option is set to a value unlike the case's first, so a value left untouched would
      // fail.
      test::Child<TLinesSpinBox>(&back, "seHeaderLines")
          ->setValue(9);  // other values than the case's, to be replaced
      test::Child<QLineEdit>(&back, "edtMaxBytes")->setText("1G");
      test::Child<QCheckBox>(&back, "chkCsvRecords")->setChecked(!c.csv);
      test::Child<QCheckBox>(&back, "chkKeepLineEnds")->setChecked(!c.keep_ends);
      if (load) {
        back.LoadFromFile(task);
      } else {
        back.ReadFromFile(task);
      }
      EXPECT_EQ(test::Child<TLinesSpinBox>(&back, "seHeaderLines")->value(), c.header_lines);
      EXPECT_EQ(test::Child<QLineEdit>(&back, "edtMaxBytes")->text().toStdString(), c.max_bytes);
      EXPECT_EQ(test::Child<QCheckBox>(&back, "chkCsvRecords")->isChecked(), c.csv);
      EXPECT_EQ(test::Child<QCheckBox>(&back, "chkKeepLineEnds")->isChecked(), c.keep_ends);
    }
  }
}

TEST_F(FileSplitFormTest, EqualPartsTakeThePlaceOfTheLinesAndSizeLimits) {
  ChooseSource(source_);
  // Zero parts is shown as "off".
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form_, "seParts")->text().toStdString(), "off");
  // A size that would be refused; it is not looked at while parts are set, so the run still
  // starts.
  test::Child<QLineEdit>(&form_, "edtMaxBytes")
      ->setText("no size");  // not checked while parts are asked for
  test::Child<TLinesSpinBox>(&form_, "seParts")->setValue(3);
  for (QWidget* w : {static_cast<QWidget*>(test::Child<TLinesSpinBox>(&form_, "seLinesCount")),
                     static_cast<QWidget*>(test::Child<QLineEdit>(&form_, "edtMaxBytes"))}) {
    EXPECT_FALSE(w->isEnabled());
  }
  // 1000 lines into 3 parts; the pieces together must equal the source exactly, with no fourth
  // piece.
  RunToEnd();
  EXPECT_EQ(form_.Session().Parts, 3);
  // The size limit is not taken into the session while parts are set.
  EXPECT_EQ(form_.Session().MaxBytes, 0);
  const std::string out = dir_ + "/data_split";
  std::string joined;
  for (int i = 1; i <= 3; ++i) joined += test::ReadBytes(out + "/" + std::to_string(i) + ".txt");
  EXPECT_FALSE(test::PathExists(out + "/4.txt"));
  std::string expected = Lines(1, 1000);
  // Inserts a CR before each LF; the step of two skips the inserted CR and its LF. For "a\nb\n"
  // the LF at 1 becomes "a\r\nb\n", the search resumes at 3 and finds the next LF at 4.
  for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) {
    expected.insert(at, "\r");
  }
  EXPECT_EQ(joined, expected);
  // A task file's parts come back into the box, and off frees the others.
  const std::string task = dir_ + "/parts.sft";
  // A task with Parts=12 fills the parts box.
  test::WriteBytes(task, "[Split]\r\nSourceFile=" + source_ + "\r\nDestFolder=" + dir_ +
                             "/out\r\nMaxLines=7\r\nParts=12\r\n");
  form_.ReadFromFile(task);
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form_, "seParts")->value(), 12);
  // Zero, shown as off, enables the line count and size boxes again.
  test::Child<TLinesSpinBox>(&form_, "seParts")->setValue(0);
  EXPECT_TRUE(test::Child<TLinesSpinBox>(&form_, "seLinesCount")->isEnabled());
  EXPECT_TRUE(test::Child<QLineEdit>(&form_, "edtMaxBytes")->isEnabled());
}

// The pieces' format goes into the run, which writes 1.txt.gz, ..., and
// into the saved task; a task's Compress comes back in the box, one that
// is no format as None.
TEST_F(FileSplitFormTest, CompressPiecesGoesIntoTheRunAndTheTask) {
  ChooseSource(source_);
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(300);
  // The box shows "gzip" while the session holds "gz".
  test::Child<QComboBox>(&form_, "cmbCompress")
      ->setCurrentIndex(test::Child<QComboBox>(&form_, "cmbCompress")->findText("gzip"));
  RunToEnd();
  EXPECT_TRUE(Memo().ends_with("Split to 4 files.")) << Memo();
  const std::string piece = dir_ + "/data_split/4.txt.gz";
  // Needs a gzip program on the path; the piece is decompressed into a file named back, and a
  // non-zero status fails the test.
  ASSERT_EQ(std::system(("gzip -dc '" + piece + "' >'" + dir_ + "/back'").c_str()), 0);
  std::string expected;
  for (int i = 901; i <= 1000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(test::ReadBytes(dir_ + "/back"), expected);
  EXPECT_EQ(form_.Session().Compress, "gz");

  // A compressed source's folder is named after its text.
  test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->SetText(dir_ + "/orders.csv.gz");
  EXPECT_EQ(test::Child<TFileNameEdit>(&form_, "deOutputFolder")->Text(), dir_ + "/orders_split");

  TFileSplitForm back(nullptr);
  const std::string task = dir_ + "/packed.sft";
  // Task values and what the box shows for them; a value that is no format known to the box, or an
  // empty one, shows as None.
  for (const auto& [key, shown] : {std::pair<std::string, std::string>{"zst", "zstd"},
                                   {"gz", "gzip"},
                                   {"bz2", "None"},
                                   {"", "None"}}) {
    SCOPED_TRACE(key);
    test::WriteBytes(task, "[Split]\r\nSourceFile=" + source_ + "\r\nDestFolder=" + dir_ +
                               "/out\r\nMaxLines=7\r\nCompress=" + key + "\r\n");
    // The box is moved to index 1 before each read, so the text seen afterwards is what the read
    // set.
    test::Child<QComboBox>(&back, "cmbCompress")->setCurrentIndex(1);
    back.ReadFromFile(task);
    EXPECT_EQ(test::Child<QComboBox>(&back, "cmbCompress")->currentText().toStdString(), shown);
  }
}

// The pieces' prefix and digits go into the run and the saved task and come
// back from it; a prefix that cannot name a file is told at its box, and a
// key column, which names its files after the values, turns both off.
TEST_F(FileSplitFormTest, PieceNamingGoesIntoTheRunAndTheTask) {
  ChooseSource(source_);
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(300);
  // A slash in the prefix is refused before the run, with the focus in the prefix box.
  test::Child<QLineEdit>(&form_, "edtPiecePrefix")->setText("a/b");
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  ASSERT_EQ(desktop_.messages,
            std::vector<std::string>{"The piece name prefix must be at most 200 "
                                     "bytes with no / and no control character."});
  EXPECT_EQ(form_.focusWidget(), test::Child<QLineEdit>(&form_, "edtPiecePrefix"));
  EXPECT_FALSE(form_.Running());
  test::Child<QLineEdit>(&form_, "edtPiecePrefix")->setText("part_");
  // Two digits zero-pad the piece number: the fourth piece is part_04.txt.
  test::Child<TLinesSpinBox>(&form_, "sePieceDigits")->setValue(2);
  RunToEnd();
  EXPECT_EQ(test::ReadBytes(dir_ + "/data_split/part_04.txt").substr(0, 10), "line 901\r\n");
  EXPECT_TRUE(Memo().ends_with("Split to 4 files.")) << Memo();
  EXPECT_EQ(form_.Session().PiecePrefix, "part_");
  EXPECT_EQ(form_.Session().PieceDigits, 2);

  TFileSplitForm back(nullptr);
  const std::string task = dir_ + "/named.sft";
  test::WriteBytes(task, "[Split]\r\nSourceFile=" + source_ + "\r\nDestFolder=" + dir_ +
                             "/out\r\nMaxLines=7\r\nPiecePrefix=p-\r\nPieceDigits=5\r\n");
  back.ReadFromFile(task);
  EXPECT_EQ(test::Child<QLineEdit>(&back, "edtPiecePrefix")->text().toStdString(), "p-");
  EXPECT_EQ(test::Child<TLinesSpinBox>(&back, "sePieceDigits")->value(), 5);
  // Any key column, here "1", disables the prefix and digit boxes.
  test::Child<QLineEdit>(&back, "edtSplitByColumn")->setText("1");
  EXPECT_FALSE(test::Child<QLineEdit>(&back, "edtPiecePrefix")->isEnabled());
  EXPECT_FALSE(test::Child<TLinesSpinBox>(&back, "sePieceDigits")->isEnabled());
}

// A key column takes the place of parts, the size limit and the CSV switch,
// lets Max Lines be "no limit", and goes with its delimiter into the run
// and the saved task, and back into the boxes.
TEST_F(FileSplitFormTest, KeyColumnGoesIntoTheRunAndTheTask) {
  const std::string source = dir_ + "/sales.csv";
  // Semicolon-separated records with a quoted field that itself holds a semicolon.
  test::WriteBytes(source, "id;city\n1;Paris\n2;\"Rome; IT\"\n3;Paris\n");
  ChooseSource(source);
  form_.show();
  // Without a key column the delimiter box is disabled.
  EXPECT_FALSE(test::Child<QComboBox>(&form_, "cmbDelimiter")->isEnabled());
  ASSERT_FALSE(test::Child<QCheckBox>(&form_, "chkCsvRecords")->isChecked());
  // A column the source lacks is told before the run, at the column's box,
  // and touches nothing.
  test::Child<QLineEdit>(&form_, "edtSplitByColumn")->setText("town");
  // Records are read as CSV then, whatever the box said; the box says so.
  EXPECT_TRUE(test::Child<QCheckBox>(&form_, "chkCsvRecords")->isChecked());
  // One header line, so the first line is the header row the key is looked for in.
  test::Child<TLinesSpinBox>(&form_, "seHeaderLines")->setValue(1);
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  // The message names the column, the source and its header row as read.
  ASSERT_EQ(desktop_.messages,
            std::vector<std::string>{"The key column \"town\" is not in the header row of \"" +
                                     source + "\" (\"id;city\")."});
  EXPECT_EQ(form_.focusWidget(), test::Child<QLineEdit>(&form_, "edtSplitByColumn"));
  EXPECT_FALSE(form_.Running());
  EXPECT_FALSE(test::PathExists(dir_ + "/sales_split"));
  // Set before the key column is given; once disabled it does not reach the session, which holds
  // zero parts afterwards.
  test::Child<TLinesSpinBox>(&form_, "seParts")->setValue(4);
  test::Child<QLineEdit>(&form_, "edtMaxBytes")
      ->setText("no size");  // not checked while a key column is given
  test::Child<QLineEdit>(&form_, "edtSplitByColumn")->setText("city");
  for (QWidget* w : {static_cast<QWidget*>(test::Child<TLinesSpinBox>(&form_, "seParts")),
                     static_cast<QWidget*>(test::Child<QLineEdit>(&form_, "edtMaxBytes")),
                     static_cast<QWidget*>(test::Child<QCheckBox>(&form_, "chkCsvRecords"))}) {
    EXPECT_FALSE(w->isEnabled());
  }
  EXPECT_TRUE(test::Child<TLinesSpinBox>(&form_, "seLinesCount")->isEnabled());
  EXPECT_TRUE(test::Child<QComboBox>(&form_, "cmbDelimiter")->isEnabled());
  // With a key column, zero is allowed and shown as "no limit".
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(0);
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form_, "seLinesCount")->text().toStdString(), "no limit");
  test::Child<TLinesSpinBox>(&form_, "seHeaderLines")->setValue(1);
  test::Child<QComboBox>(&form_, "cmbDelimiter")
      ->setCurrentIndex(
          test::Child<QComboBox>(&form_, "cmbDelimiter")->findText("Semicolon ( ; )"));
  RunToEnd();
  const std::string out = dir_ + "/sales_split";
  // One file per key value, each starting with the header; the quoted value names its file without
  // quotes while the record keeps them.
  EXPECT_EQ(test::ReadBytes(out + "/Paris.csv"), "id;city\r\n1;Paris\r\n3;Paris\r\n");
  EXPECT_EQ(test::ReadBytes(out + "/Rome; IT.csv"), "id;city\r\n2;\"Rome; IT\"\r\n");
  EXPECT_TRUE(Memo().ends_with("Split to 2 files.")) << Memo();
  EXPECT_EQ(form_.Session().SplitByColumn, "city");
  EXPECT_EQ(form_.Session().Delimiter, ";");
  EXPECT_EQ(form_.Session().Parts, 0);
  EXPECT_EQ(form_.Session().MaxLines, 0);
  // The checkbox showed checked for the key column, yet the session keeps the user's unchecked
  // choice.
  EXPECT_FALSE(form_.Session().CsvRecords);  // the user's own choice, kept for later
  test::Child<QLineEdit>(&form_, "edtSplitByColumn")->clear();
  EXPECT_FALSE(test::Child<QCheckBox>(&form_, "chkCsvRecords")->isChecked());

  TFileSplitForm back(nullptr);
  const std::string task = dir_ + "/key.sft";
  // A task giving the key column by number and a tilde delimiter.
  test::WriteBytes(task, "[Split]\r\nSourceFile=" + source + "\r\nDestFolder=" + dir_ +
                             "/out\r\nMaxLines=0\r\nSplitByColumn=2\r\nDelimiter=~\r\n");
  back.ReadFromFile(task);
  EXPECT_EQ(test::Child<QLineEdit>(&back, "edtSplitByColumn")->text().toStdString(), "2");
  EXPECT_TRUE(test::Child<QCheckBox>(&back, "chkCsvRecords")->isChecked());
  // The delimiter box carries the character as item data, here "~".
  EXPECT_EQ(test::Child<QComboBox>(&back, "cmbDelimiter")->currentData().toString().toStdString(),
            "~");
  // Zero lines is kept when read together with a key column.
  EXPECT_EQ(test::Child<TLinesSpinBox>(&back, "seLinesCount")->value(), 0);
  // Without a key column the lines go back to at least 1.
  test::Child<QLineEdit>(&back, "edtSplitByColumn")->clear();
  // Clearing the key column brings the line count back to 1 and turns the CSV box off again.
  EXPECT_EQ(test::Child<TLinesSpinBox>(&back, "seLinesCount")->value(), 1);
  EXPECT_FALSE(
      test::Child<QCheckBox>(&back, "chkCsvRecords")->isChecked());  // as the task file has it
  EXPECT_FALSE(test::Child<QComboBox>(&back, "cmbDelimiter")->isEnabled());
  EXPECT_TRUE(test::Child<TLinesSpinBox>(&back, "seParts")->isEnabled());
}

TEST_F(FileSplitFormTest, ASizeThatIsNoSizeIsRefusedBeforeRunningOrSaving) {
  form_.show();
  ChooseSource(source_);
  test::Child<QLineEdit>(&form_, "edtMaxBytes")->setText("10 MB");
  // Were the check missing, the save dialog would otherwise stay up.
  test::OnNextModal<TSessionSaveDlg>([](TSessionSaveDlg* dlg) { dlg->reject(); });
  for (QPushButton* button : {test::Child<QPushButton>(&form_, "btnSplit"),
                              test::Child<QPushButton>(&form_, "btnSave")}) {
    SCOPED_TRACE(button->text().toStdString());
    desktop_.messages.clear();
    // The focus is put on Split before each click, so finding it in the size box afterwards is the
    // form's doing.
    test::Child<QPushButton>(&form_, "btnSplit")->setFocus();
    button->click();
    EXPECT_EQ(desktop_.messages,
              std::vector<std::string>{"Max bytes per split file must be a size such as 500K, "
                                       "10M or 2G."});
    EXPECT_EQ(form_.focusWidget(), test::Child<QLineEdit>(&form_, "edtMaxBytes"));
  }
  EXPECT_FALSE(form_.Running());
  EXPECT_FALSE(test::PathExists(dir_ + "/data_split"));
  EXPECT_EQ(save_dialogs_, 0);
  EXPECT_TRUE(form_.Session().FileName.empty());
}

TEST_F(FileSplitFormTest, HeaderLinesStartEveryPiece) {
  const std::string csv = dir_ + "/orders.csv";
  // Five records under a one-line header.
  test::WriteBytes(csv, "id,name\n1,a\n2,b\n3,c\n4,d\n5,e\n");
  ChooseSource(csv);
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(2);
  test::Child<TLinesSpinBox>(&form_, "seHeaderLines")->setValue(1);
  RunToEnd();
  EXPECT_TRUE(errors_.reported.empty());
  std::string records;
  int pieces = 0;
  // Reads pieces 1, 2, ... until one is missing.
  for (; test::PathExists(dir_ + "/orders_split/" + std::to_string(pieces + 1) + ".csv");
       ++pieces) {
    const std::string piece =
        test::ReadBytes(dir_ + "/orders_split/" + std::to_string(pieces + 1) + ".csv");
    ASSERT_TRUE(piece.starts_with("id,name\r\n")) << pieces + 1 << ": " << piece;
    // Drops the 9-byte header "id,name\r\n" so only records are joined.
    records += piece.substr(9);
  }
  // Five records at two per piece need three pieces; more would appear if the header counted
  // toward the two lines.
  EXPECT_GE(pieces, 3);
  EXPECT_EQ(records, "1,a\r\n2,b\r\n3,c\r\n4,d\r\n5,e\r\n");
}

TEST_F(FileSplitFormTest, ClosingDuringARunStopsItFirst) {
  // Large enough that the run is still writing when the window is closed.
  test::WriteBytes(source_, Lines(1, 3000000));
  ChooseSource(source_);
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(1000);
  form_.show();
  QSignalSpy finished(&form_, &TFileSplitForm::runFinished);
  QSignalSpy progressed(test::Child<QProgressBar>(&form_, "pbSave"), &QProgressBar::valueChanged);
  test::Child<QPushButton>(&form_, "btnSplit")->click();
  ASSERT_TRUE(test::WaitForSignals(progressed));
  form_.close();
  // The close is held back while the run stops; the window hides once the finish signal has come.
  EXPECT_TRUE(form_.isVisible());  // answers until the run has stopped
  ASSERT_TRUE(test::WaitForSignals(finished));
  EXPECT_FALSE(form_.isVisible());
  EXPECT_FALSE(form_.Running());
  // The bar stopped short of the 3000000 lines, so the run was cut off rather than finished.
  EXPECT_LT(form_.Monitor().BarPosition(), 3000000);
}

}  // namespace
}  // namespace lorvant

namespace lorvant {
namespace {

// Tab walks the window in reading order and comes back to the start.
TEST(FileSplitFormKeyboardTest, TabVisitsEveryControlInReadingOrder) {
  // No fixture here; the desktop is a local that outlives the form.
  test::FakeDesktop desktop;
  TFileSplitForm form(nullptr);
  form.show();
  QApplication::setActiveWindow(&form);
  test::Child<TFileNameEdit>(&form, "edtToSplitFile")->LineEdit()->setFocus();
  std::vector<std::string> seen;
  // Seventeen controls plus one more Tab, which must come back to the first.
  for (int i = 0; i < 18; ++i) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(w);
    // Each stop is named by its accessible name, else a button's text without the '&' marker, else
    // its class name, as for the tab bar.
    seen.push_back(!w->accessibleName().isEmpty() ? w->accessibleName().toStdString()
                   : button != nullptr            ? button->text().remove('&').toStdString()
                                                  : w->metaObject()->className());
    QTest::keyClick(w, Qt::Key_Tab);
  }
  EXPECT_EQ(
      seen,
      (std::vector<std::string>{
          "Text File:", "Browse for Text File", "Output Folder:", "Browse for Output Folder",
          "Max Lines per Split File", "Equal Parts", "Header Lines", "Max Bytes per Split File",
          "CSV records (quoted line breaks stay in their record)", "Keep each line's own line end",
          "Compress pieces:", "Piece name prefix:", "Number digits:", "Split by Column:", "Split",
          "Save Task", "QTabBar", "Text File:"}));
}

// Each option carries its label's text as its accessible name and says
// what it does; a label hands the focus to its box.
TEST(FileSplitFormKeyboardTest, OptionsAreNamedAsTheirLabels) {
  // The form is never shown; names, labels, buddies and tooltips are checked as built.
  TFileSplitForm form(nullptr);
  for (const auto& [w, label, name] :
       {std::tuple<QWidget*, QLabel*, std::string>{
            test::Child<TLinesSpinBox>(&form, "seHeaderLines"),
            test::Child<QLabel>(&form, "lblHeaderLines"), "Header Lines"},
        {test::Child<TLinesSpinBox>(&form, "seParts"), test::Child<QLabel>(&form, "lblParts"),
         "Equal Parts"},
        {test::Child<QLineEdit>(&form, "edtMaxBytes"), test::Child<QLabel>(&form, "lblMaxBytes"),
         "Max Bytes per Split File"},
        {test::Child<QCheckBox>(&form, "chkCsvRecords"), nullptr,
         "CSV records (quoted line breaks stay in their record)"},
        {test::Child<QCheckBox>(&form, "chkKeepLineEnds"), nullptr,
         "Keep each line's own line end"},
        {test::Child<QComboBox>(&form, "cmbCompress"), test::Child<QLabel>(&form, "lblCompress"),
         "Compress pieces:"},
        {test::Child<QLineEdit>(&form, "edtPiecePrefix"),
         test::Child<QLabel>(&form, "lblPiecePrefix"), "Piece name prefix:"},
        {test::Child<TLinesSpinBox>(&form, "sePieceDigits"),
         test::Child<QLabel>(&form, "lblPieceDigits"), "Number digits:"},
        {test::Child<QLineEdit>(&form, "edtSplitByColumn"),
         test::Child<QLabel>(&form, "lblSplitByColumn"), "Split by Column:"},
        {test::Child<QComboBox>(&form, "cmbDelimiter"), test::Child<QLabel>(&form, "lblDelimiter"),
         "Delimiter:"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(w->accessibleName().toStdString(), name);
    // The checkboxes have no separate label, so their own text must match the name.
    QString shown = label != nullptr ? label->text() : qobject_cast<QAbstractButton*>(w)->text();
    EXPECT_EQ(shown.remove('&').toStdString(), name);
    if (label != nullptr) {
      // The label's buddy is the widget that takes the focus from its accelerator.
      EXPECT_EQ(label->buddy(), w);
    }
    EXPECT_FALSE(w->toolTip().isEmpty());
  }
  EXPECT_EQ(test::Child<QLineEdit>(&form, "edtMaxBytes")->placeholderText().toStdString(),
            "no limit");
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form, "seHeaderLines")->minimum(), 0);
  EXPECT_EQ(test::Child<TLinesSpinBox>(&form, "seHeaderLines")->maximum(), 1000000);
}

}  // namespace
}  // namespace lorvant

namespace lorvant {
namespace {

// Split pressed while the label is still counting: the count gives way to
// the run, and the label shows the run's count afterwards.
TEST_F(FileSplitFormTest, SplitDuringTheLabelsCountLetsTheRunCount) {
  // Two million lines, and no wait after setting the text, so counting is still running at the
  // next steps.
  test::WriteBytes(source_, Lines(1, 2000000));
  test::Child<TFileNameEdit>(&form_, "edtToSplitFile")->SetText(source_);
  // 2000000 lines at 100000 per piece give 20 pieces.
  test::Child<TLinesSpinBox>(&form_, "seLinesCount")->setValue(100000);
  ASSERT_EQ(test::Child<QLabel>(&form_, "lblFileLines")->text().toStdString(),
            "File Lines: counting ...");
  // The spy is made after the text was set; it still catches the count signal that comes only
  // after the run.
  QSignalSpy counted(&form_, &TFileSplitForm::linesCounted);
  RunToEnd();
  ASSERT_TRUE(test::WaitForSignals(counted));
  // The label ends up showing the line count the run arrived at.
  EXPECT_EQ(test::Child<QLabel>(&form_, "lblFileLines")->text().toStdString(),
            "File Lines: 2000000");
  EXPECT_TRUE(Memo().ends_with("Split to 20 files.")) << Memo();
}

}  // namespace
}  // namespace lorvant
