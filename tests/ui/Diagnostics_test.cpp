/*
 * Drives the exception report dialog and the two update checks end to end, against a local test
 * HTTP server whose address reaches the code through the LORVANT_ENDPOINT environment variable.
 * Each modal dialog is handled by a callback registered with test::OnNextModal before the call
 * that shows it, because that call blocks until the dialog closes. The update notice may also
 * appear without being modal, after a request made on the check's own thread, so it is found by
 * polling the top-level widgets instead. FakeDesktop records the messages, errors and opened paths
 * that would otherwise go to the real desktop, and the tests assert on what it holds.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "diagnostics/DebugHelper.h"
#include "log/Log.h"
#include "net/CurlHttpClient.h"
#include "settings/RegUtil.h"
#include "support/TestEnv.h"
#include "support/TestHttpServer.h"
#include "ui/CaptureScreen.h"
#include "ui/ExceptionReportDlg.h"
#include "ui/HyperLink.h"
#include "ui/KeyboardCheck.h"
#include "ui/MainForm.h"
#include "ui/NotifyUpdateDlg.h"
#include "ui/UiTestSupport.h"
#include "ui/UpdateChecks.h"
#include "ui/WebBrowserForm.h"

namespace lorvant {
namespace {

using test::TestHttpServer;

// Members are built in declaration order, so server_ exists before SetUp reads its BaseUrl.
// desktop_ is declared first, so it is built before anything that may report to it and destroyed
// after all of it.
class ReportDialogTest : public ::testing::Test {
 protected:
  // Every test starts from the same state: the endpoint points at this fixture's server, the debug
  // log holds exactly one known line, and a visible, active window exists to be captured.
  void SetUp() override {
    // The variable is held in a fixture member so that it stays set through the whole test body,
    // not only through SetUp.
    endpoint_ = std::make_unique<test::ScopedEnvVar>("LORVANT_ENDPOINT", server_.BaseUrl().c_str());
    TDebugHelper::ClearLog();
    // Later checks look for this line: a successful send empties the log, while a cancelled,
    // failed or log-less send keeps it.
    TLog::Global()->Debug("what happened before");
    window_.setWindowTitle("Working window");
    window_.resize(300, 200);
    window_.show();
    // The report's screenshot is taken of the active window, so this window must be shown and
    // active before any report is opened.
    QApplication::setActiveWindow(&window_);
    // Any page shown is recorded and closed; none may stay open.
    pages_.clear();
  }
  void TearDown() override { window_.hide(); }

  // Shows the report for message; act works on the dialog once it is up.
  void Report(const std::string& message, std::function<void(TExceptionReportDlg*)> act,
              THttpClient* http = nullptr) {
    // This must be registered before ShowExceptionReport below, because that call does not return
    // until the dialog is closed.
    test::OnNextModal<TExceptionReportDlg>([this, act](TExceptionReportDlg* dlg) {
      // A page follows only after the dialog closed: watch for it then.
      QObject::connect(dlg, &QDialog::finished, [this] {
        // The page hook stores the HTML and the maximized state, then accepts the form so that
        // ShowExceptionReport can return. A test whose answer shows no page leaves pages_ empty.
        test::OnNextModal<TWebBrowserForm>([this](TWebBrowserForm* form) {
          pages_.push_back(form->Html);
          maximized_ = form->isMaximized();
          form->accept();
        });
      });
      // act runs after the finished connection is made, so a send or close done inside act still
      // brings the page hook into play.
      act(dlg);
    });
    // Tests that pass no client use the fixture's http_. Tests that need different time limits
    // pass their own.
    ShowExceptionReport(message, http != nullptr ? *http : http_);
  }

  // Clicks button and waits until the send it starts has ended.
  static void SendWith(TExceptionReportDlg* dlg, QAbstractButton* button) {
    // The spy exists before the click, so a SendFinished emitted during the click itself is still
    // counted.
    QSignalSpy finished(dlg, &TExceptionReportDlg::SendFinished);
    button->click();
    ASSERT_TRUE(test::WaitForSignals(finished));
  }

  test::FakeDesktop desktop_;
  TestHttpServer server_;
  // Shared client for every report that gets no client of its own.
  TCurlHttpClient http_{THttpLimits{2000, 10000}};
  std::unique_ptr<test::ScopedEnvVar> endpoint_;
  QWidget window_;
  // Filled by the page hook in Report: one entry per page shown, in order.
  std::vector<std::string> pages_;
  bool maximized_ = false;
};

// The server pads its answer with blanks on both sides. The page checked below shows how the
// dialog trims and wraps it.
TEST_F(ReportDialogTest, SendsTheReportAndShowsTheAnswer) {
  server_.Reply(200, "  Solved ");
  std::string shown, tip;
  bool image_shown = false;
  // A memory-access message is shown under a short heading (checked below), while the full text is
  // still what goes out in the "msg" part.
  Report("Access violation at address 0040A1B2. Read of address 00000000", [&](TExceptionReportDlg*
                                                                                   dlg) {
    shown = test::Child<QLabel>(dlg, "lblMessage")->text().toStdString();
    tip = test::Child<QLabel>(dlg, "lblMessage")->toolTip().toStdString();
    image_shown = test::Child<QCheckBox>(dlg, "chkScreenshot")->isChecked() &&
                  !test::Child<QPushButton>(dlg, "imgScreenshot")->isHidden();
    EXPECT_NE(
        test::Child<QPlainTextEdit>(dlg, "memLog")->toPlainText().indexOf("what happened before"),
        -1);
    // The test server speaks plain http: the dialog says so.
    EXPECT_FALSE(test::Child<QLabel>(dlg, "lblUnencrypted")->isHidden());
    // Sending through OK, with both boxes checked by default, attaches the screenshot and the log.
    SendWith(dlg, test::Child<QPushButton>(dlg, "OKBtn"));
  });
  // The label and its tooltip both carry the heading, not the raw message.
  EXPECT_EQ(shown, "Memory Error");
  EXPECT_EQ(tip, "Memory Error");
  EXPECT_TRUE(image_shown);
  // The screenshot of the window the user was in went with the report.
  EXPECT_EQ(ScreenshotFile(), ScreenshotPath());
  // The screenshot file is read back once. Its first three bytes are checked against a fixed
  // prefix, and the same bytes must appear as the "screenshot" part of the request.
  const std::string jpeg = test::ReadBytes(ScreenshotFile());
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  ASSERT_EQ(server_.RequestCount(), 1u);
  bool had_file = false, had_log = false;
  // Walks the multipart request: "msg" must start with the original message, "screenshot" must
  // equal the file, and "log" must contain the seeded line.
  for (const auto& part : test::ParseMultipart(server_.Requests()[0])) {
    if (part.name == "msg") {
      EXPECT_EQ(part.body.rfind("Access violation at address", 0), 0u);
    }
    if (part.name == "screenshot") had_file = part.body == jpeg;
    if (part.name == "log") had_log = part.body.find("what happened before") != std::string::npos;
  }
  EXPECT_TRUE(had_file);
  EXPECT_TRUE(had_log);
  // After a send that succeeded and carried the log, the debug log is empty.
  EXPECT_EQ(TDebugHelper::GetLog(), "");
  // Worked case: the answer "  Solved " is trimmed to "Solved" and prefixed with "<html>" before
  // the page shows it.
  EXPECT_EQ(pages_, std::vector<std::string>{"<html>Solved"});
  EXPECT_FALSE(maximized_);  // no keyword was found
  EXPECT_TRUE(desktop_.errors.empty());
}

// Over https nothing needs saying; a plain http address set by the user is
// named in the warning.
TEST_F(ReportDialogTest, OnlyAPlainHttpAddressIsWarnedOf) {
  {
    // This inner block ends the first dialog and the https setting before the plain address is
    // set. Each dialog is built only after its variable is set.
    test::ScopedEnvVar encrypted("LORVANT_ENDPOINT", "https://reports.example");
    TExceptionReportDlg dlg(http_);
    dlg.show();
    EXPECT_TRUE(test::Child<QLabel>(&dlg, "lblUnencrypted")->isHidden());
  }
  test::ScopedEnvVar plain("LORVANT_ENDPOINT", "http://reports.example");
  TExceptionReportDlg dlg(http_);
  dlg.show();
  EXPECT_FALSE(test::Child<QLabel>(&dlg, "lblUnencrypted")->isHidden());
  // The warning names the configured address, so the user sees which endpoint is plain http.
  EXPECT_EQ(test::Child<QLabel>(&dlg, "lblUnencrypted")->text().toStdString(),
            "The report would travel unencrypted (http://reports.example is plain http): anyone "
            "on the way could read it.");
}

// The first half closes the dialog without sending. The second half unchecks both parts and sends
// through the link.
TEST_F(ReportDialogTest, CloseSendsNothingAndUncheckedPartsStayHome) {
  Report("Disk full",
         [](TExceptionReportDlg* dlg) { test::Child<QPushButton>(dlg, "CancelBtn")->click(); });
  // A closed dialog made no request and showed no page.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(pages_.empty());

  server_.Reply(200, "");
  bool hidden = false;
  Report("Disk full", [&](TExceptionReportDlg* dlg) {
    // Clicking each box unchecks it. This both hides its preview and leaves its part out of the
    // request.
    test::Child<QCheckBox>(dlg, "chkScreenshot")->click();
    test::Child<QCheckBox>(dlg, "chkLog")->click();
    hidden = test::Child<QPushButton>(dlg, "imgScreenshot")->isHidden() &&
             test::Child<QPlainTextEdit>(dlg, "memLog")->isHidden();
    SendWith(dlg, test::Child<TLinkButton>(dlg, "lblNotify"));  // the link sends as the button does
  });
  EXPECT_TRUE(hidden);
  // One request was made, and it holds neither a "screenshot" nor a "log" part.
  ASSERT_EQ(server_.RequestCount(), 1u);
  for (const auto& part : test::ParseMultipart(server_.Requests()[0])) {
    EXPECT_NE(part.name, "screenshot");
    EXPECT_NE(part.name, "log");
  }
  // Because the log was not sent, the debug log keeps its content.
  EXPECT_NE(TDebugHelper::GetLog().find("what happened before"), std::string::npos);
  EXPECT_TRUE(pages_.empty());  // an empty answer shows nothing further
}

TEST_F(ReportDialogTest, AFailedSendIsAMessageAndNothingElse) {
  // The address points at a port that nothing listens on, so the send fails on connecting.
  test::ScopedEnvVar nowhere("LORVANT_ENDPOINT", TestHttpServer::UnusedPortUrl().c_str());
  Report("Disk full",
         [](TExceptionReportDlg* dlg) { SendWith(dlg, test::Child<QPushButton>(dlg, "OKBtn")); });
  // The failure produces exactly one error message, and that message names the host that was
  // tried. No page is shown, and the log is kept for another try.
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_NE(desktop_.errors[0].find("127.0.0.1"), std::string::npos) << desktop_.errors[0];
  EXPECT_TRUE(pages_.empty());
  EXPECT_NE(TDebugHelper::GetLog().find("what happened before"), std::string::npos);
}

// The server accepts the request and never answers. The first report uses short limits and must
// end with one error. The second uses long limits and is cancelled by hand.
TEST_F(ReportDialogTest, ASilentServerEndsWithinTheTimeOutOrWhenCancelled) {
  server_.NeverAnswer();
  // The short limits make the silent server end the send with an error within the test's time.
  TCurlHttpClient quick(THttpLimits{300, 300});
  Report(
      "Disk full",
      [](TExceptionReportDlg* dlg) { SendWith(dlg, test::Child<QPushButton>(dlg, "OKBtn")); },
      &quick);
  // The timeout counts as the one error. The cancelled send below must not add a second one.
  ASSERT_EQ(desktop_.errors.size(), 1u);

  // The limits are far beyond the test's duration, so only the Cancel button can end this send.
  TCurlHttpClient patient(THttpLimits{60000, 60000});
  bool busy = false, idle_again = false, still_open = false;
  Report(
      "Disk full",
      [&](TExceptionReportDlg* dlg) {
        // The spy is made before OK is clicked, so the finish caused by Cancel is caught.
        QSignalSpy finished(dlg, &TExceptionReportDlg::SendFinished);
        test::Child<QPushButton>(dlg, "OKBtn")->click();
        // While sending, OK is disabled and the close button reads "&Cancel". Clicking it aborts
        // the send instead of closing the dialog.
        busy = dlg->Sending() && !test::Child<QPushButton>(dlg, "OKBtn")->isEnabled() &&
               test::Child<QPushButton>(dlg, "CancelBtn")->text() == "&Cancel";
        test::Child<QPushButton>(dlg, "CancelBtn")->click();
        ASSERT_TRUE(test::WaitForSignals(finished));
        // After the abort, OK is enabled again, the button reads "&Close", and the dialog is still
        // shown. A second click then closes it.
        idle_again = test::Child<QPushButton>(dlg, "OKBtn")->isEnabled() &&
                     test::Child<QPushButton>(dlg, "CancelBtn")->text() == "&Close";
        still_open = dlg->isVisible();
        test::Child<QPushButton>(dlg, "CancelBtn")->click();
      },
      &patient);
  EXPECT_TRUE(busy);
  EXPECT_TRUE(idle_again);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(desktop_.errors.size(), 1u);  // a cancel is not an error
  // Neither the failed send nor the cancelled one took the log away.
  EXPECT_NE(TDebugHelper::GetLog().find("what happened before"), std::string::npos);
}

// Builds a message with one 3000-character word and 100 extra lines. It toggles the boxes through
// the accessibility interface instead of the mouse, and checks that the dialog size never changes
// and still fits the screen.
TEST_F(ReportDialogTest, BoxesToggledByAScreenReaderDecideWhatIsSentAndTheSizeStays) {
  server_.Reply(200, "");
  // A message far too long for any screen: one word of 3,000 characters
  // and a hundred lines.
  std::string message = "Cannot open file /" + std::string(3000, 'x');
  for (int i = 0; i < 100; ++i) message += "\nline " + std::to_string(i);
  QSize before, unchecked, checked_again;
  QRect screen;
  QString shown, tip;
  bool hidden = false, shown_again = false;
  Report(message, [&](TExceptionReportDlg* dlg) {
    // The size is captured while the dialog is up: before any toggling, with both boxes unchecked,
    // and after both are checked again.
    screen = dlg->screen()->availableGeometry();
    before = dlg->size();
    shown = test::Child<QLabel>(dlg, "lblMessage")->text();
    tip = test::Child<QLabel>(dlg, "lblMessage")->toolTip();
    // The size is read only after the layout is activated and pending events are processed, so
    // that any resize caused by a toggle has already taken effect.
    auto settled_size = [dlg] {
      dlg->layout()->activate();
      QApplication::processEvents();
      return dlg->size();
    };
    for (QCheckBox* box :
         {test::Child<QCheckBox>(dlg, "chkScreenshot"), test::Child<QCheckBox>(dlg, "chkLog")}) {
      // AccessibleToggle reports whether the toggle took place; the first round must succeed for
      // both boxes.
      EXPECT_TRUE(test::AccessibleToggle(box));
    }
    hidden = test::Child<QPushButton>(dlg, "imgScreenshot")->isHidden() &&
             test::Child<QPlainTextEdit>(dlg, "memLog")->isHidden();
    unchecked = settled_size();
    for (QCheckBox* box :
         {test::Child<QCheckBox>(dlg, "chkScreenshot"), test::Child<QCheckBox>(dlg, "chkLog")})
      test::AccessibleToggle(box);
    shown_again = !test::Child<QPushButton>(dlg, "imgScreenshot")->isHidden() &&
                  !test::Child<QPlainTextEdit>(dlg, "memLog")->isHidden();
    checked_again = settled_size();
    // Trace of the three rounds: checked by default, then unchecked, then checked again, then
    // unchecked. So the send below carries neither a screenshot nor a log.
    for (QCheckBox* box :
         {test::Child<QCheckBox>(dlg, "chkScreenshot"), test::Child<QCheckBox>(dlg, "chkLog")})
      test::AccessibleToggle(box);
    SendWith(dlg, test::Child<QPushButton>(dlg, "OKBtn"));
  });
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown_again);
  EXPECT_EQ(unchecked, before);
  EXPECT_EQ(checked_again, before);
  EXPECT_LE(before.width(), screen.width());
  EXPECT_LE(before.height(), screen.height());
  // The label is cut with an ellipsis; the whole text is in its tooltip
  // and goes out whole.
  EXPECT_LT(shown.size(), 400);
  // The shown label must be far shorter than the message of more than 3000 characters. The
  // tooltip, and the "msg" part, carry the message unchanged.
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_EQ(tip.toStdString(), message);
  ASSERT_EQ(server_.RequestCount(), 1u);
  bool had_msg = false;
  for (const auto& part : test::ParseMultipart(server_.Requests()[0])) {
    EXPECT_NE(part.name, "screenshot");
    EXPECT_NE(part.name, "log");
    if (part.name == "msg") had_msg = part.body == message;
  }
  EXPECT_TRUE(had_msg);
  // No log was sent, so the log is kept.
  EXPECT_NE(TDebugHelper::GetLog().find("what happened before"), std::string::npos);
}

// The focus starts on the screenshot box, the accessibility helper finds no problem with
// accelerators, and Escape closes the dialog without sending.
TEST_F(ReportDialogTest, TheKeyboardStartsOnTheFirstBoxEveryControlHasAnAcceleratorEscapeCloses) {
  bool first_box = false, closed = false;
  std::vector<std::string> problems;
  Report("Disk full", [&](TExceptionReportDlg* dlg) {
    first_box = test::KeyboardFocus(dlg) == test::Child<QCheckBox>(dlg, "chkScreenshot");
    problems = test::AcceleratorProblems(dlg);
    closed = test::EscapeCloses(dlg);
    // If Escape did not close the dialog, it is closed here, so that Report returns and the test
    // fails on its assertion instead of hanging.
    if (!closed) dlg->reject();
  });
  EXPECT_TRUE(first_box);
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_TRUE(closed);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Clicking the screenshot preview hands the screenshot's path to the desktop. Cancel then closes
// the dialog without a send.
TEST_F(ReportDialogTest, TheScreenshotOpensWithTheDesktop) {
  Report("Disk full", [](TExceptionReportDlg* dlg) {
    test::Child<QPushButton>(dlg, "imgScreenshot")->click();
    test::Child<QPushButton>(dlg, "CancelBtn")->click();
  });
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{ScreenshotPath()});
}

// The update dialog on the screen, modal or not; nullptr when none is.
TNotifyUpdateDlg* ShownUpdateDialog() {
  // Only visible dialogs count, so a notice that was hidden or already closed is not returned.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<TNotifyUpdateDlg*>(w);
    if (dialog != nullptr && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// Calls fn with the update dialog once it shows (checked every 10 ms until
// the deadline).
void OnUpdateDialogBy(std::function<void(TNotifyUpdateDlg*)> fn,
                      std::chrono::steady_clock::time_point deadline) {
  // Polls every 10 ms by re-arming a single-shot timer. After the deadline it stops without
  // calling fn, so the caller sees whatever it had before.
  QTimer::singleShot(10, [fn, deadline] {
    if (TNotifyUpdateDlg* dialog = ShownUpdateDialog()) {
      fn(dialog);
    } else if (std::chrono::steady_clock::now() < deadline) {
      OnUpdateDialogBy(fn, deadline);
    }
  });
}

// Each test points the endpoint at its own server, clears the two stored update settings, and
// shows the main window before running a check.
class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoint_ = std::make_unique<test::ScopedEnvVar>("LORVANT_ENDPOINT", server_.BaseUrl().c_str());
    // Values left by earlier tests are cleared so that they cannot suppress or change this test's
    // check.
    RegWriteString(kProductKey, "NotNotifyUpdate", "");
    RegWriteString(kProductKey, "CheckUpdateDate", "");
    // The program's window, which a daily notice belongs to.
    start_page_.setWindowTitle("Lorvant");
    // Must be visible: the daily notice is parented to this window (checked in the waiting test).
    start_page_.show();
  }
  void TearDown() override { start_page_.hide(); }

  // Runs start, which is to show the dialog, and returns its texts and
  // whether it was modal.
  std::vector<std::string> Run(std::function<void()> start, bool tick_box = false,
                               bool* modal = nullptr) {
    // Results are kept in shared pointers because the callback is copied into the polling timer.
    // The writes it makes must reach this frame after Finish returns.
    auto texts = std::make_shared<std::vector<std::string>>();
    auto was_modal = std::make_shared<bool>(false);
    // The dialog follows a request on the check's own thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The watcher is set up before start runs, because Finish blocks until the check reports it is
    // finished, and the dialog must be closed for that to happen.
    OnUpdateDialogBy(
        [texts, tick_box, was_modal](TNotifyUpdateDlg* dlg) {
          *texts = {dlg->windowTitle().toStdString(),
                    test::Child<QLabel>(dlg, "lblHeader")->text().toStdString(),
                    test::Child<QLabel>(dlg, "lblNotify")->text().toStdString(),
                    test::Child<THyperLink>(dlg, "lblLink")->URL};
          *was_modal = dlg->isModal() || QApplication::activeModalWidget() == dlg;
          // As a screen reader ticks it: no click.
          if (tick_box) {
            // The box is ticked through accessibility so that the stored setting is written
            // without a mouse click.
            EXPECT_TRUE(test::AccessibleToggle(test::Child<QCheckBox>(dlg, "chkNotShow")));
          }
          test::Child<QPushButton>(dlg, "btnClose")->click();
        },
        deadline);
    // Exactly one check must finish, and it must report that its dialog was shown.
    EXPECT_EQ(Finish(start), std::vector<bool>{true});
    if (modal != nullptr) *modal = *was_modal;
    return *texts;
  }
  // Runs start and returns what each check that ended said about its dialog.
  std::vector<bool> Finish(std::function<void()> start) {
    // The spy is made before start, so a check that finishes quickly is still seen.
    QSignalSpy finished(&checks_, &TUpdateChecks::CheckFinished);
    start();
    EXPECT_TRUE(test::WaitForSignals(finished));
    std::vector<bool> shown;
    // The first signal argument tells whether that check showed its dialog.
    for (const auto& args : finished) shown.push_back(args.at(0).toBool());
    return shown;
  }

  test::FakeDesktop desktop_;
  TestHttpServer server_;
  std::unique_ptr<test::ScopedEnvVar> endpoint_;
  QWidget start_page_;
  // The factory gives each check a new client with its own time limits.
  TUpdateChecks checks_{[] { return std::make_unique<TCurlHttpClient>(THttpLimits{2000, 5000}); }};
};

// Replies "2.0", so the daily check shows an update and the box is ticked. A second daily check
// then finishes with false, without making a new request (the count stays at 1).
TEST_F(UpdateDialogTest, BothChecksAnswerThroughTheDialog) {
  server_.Reply(200, "2.0");
  bool modal = true;
  EXPECT_EQ(Run([this] { checks_.NotifyUpdate(); }, true, &modal),
            (std::vector<std::string>{
                "Upgrade Notify", "Updates are available for Lorvant, version 2.0",
                "Please download and install latest version from ", DownloadPageUrl()}));
  EXPECT_FALSE(modal);                                             // nobody asked for it
  EXPECT_EQ(RegReadString(kProductKey, "NotNotifyUpdate"), "-1");  // the box was ticked
  EXPECT_EQ(Finish([this] { checks_.NotifyUpdate(); }), std::vector<bool>{false});
  EXPECT_EQ(server_.RequestCount(), 1u);

  // The main window's command asks however the daily check is set.
  server_.Reply(200, "1.0");
  // The main window's action uses the checks registered here. The registration is cleared
  // afterwards so that it does not leak into later tests.
  SetUpdateChecks(&checks_);
  TMainForm main_form(nullptr);
  EXPECT_EQ(Run([&main_form] { test::Child<QAction>(&main_form, "actCheckUpdate")->trigger(); }),
            (std::vector<std::string>{"Check Update", "This is the latest version (1.0) of Lorvant",
                                      "You can see update news on this page: ", UpdateNewsUrl()}));
  SetUpdateChecks(nullptr);
  // The menu command made a second request even though the daily notice was switched off.
  EXPECT_EQ(server_.RequestCount(), 2u);
}

// While a modal dialog is open and the user types, an update answer that arrives is held
// (NoticeWaiting). It shows only after the dialog closes, as a non-modal notice that does not take
// the focus.
TEST_F(UpdateDialogTest, TheDailyNoticeWaitsForTheOpenDialogAndLeavesTheKeyboardAlone) {
  server_.Reply(200, "2.0");
  QDialog typing;
  auto* edit = new QLineEdit(&typing);
  bool waited = false, none_while_open = false;
  QString typed;
  // Runs inside the typing dialog's exec: it starts the check there and waits for the answer, so
  // the notice has to wait.
  test::OnNextModal<QDialog>([&](QDialog* dialog) {
    edit->setFocus();
    checks_.NotifyUpdate();
    // The answer is in; while the user types in the open dialog, nothing
    // comes between.
    waited = QTest::qWaitFor([this] { return checks_.NoticeWaiting(); }, 30000);
    // Keys go to whichever widget has the focus. Typed text of " ok 2" proves that nothing took
    // the keyboard between the two bursts, one second apart.
    QTest::keyClicks(QApplication::focusWidget(), " ok");
    QTest::qWait(1000);
    QTest::keyClicks(QApplication::focusWidget(), " 2");
    none_while_open = ShownUpdateDialog() == nullptr && checks_.NoticeWaiting();
    typed = edit->text();
    dialog->accept();
  });
  QSignalSpy finished(&checks_, &TUpdateChecks::CheckFinished);
  // exec returns after the hook accepts the dialog, and only then may the held notice appear.
  typing.exec();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(none_while_open);
  EXPECT_EQ(typed, " ok 2");
  // Once the dialog is closed the notice shows, without asking for the
  // keyboard and without blocking the program's other windows.
  ASSERT_TRUE(QTest::qWaitFor([] { return ShownUpdateDialog() != nullptr; }, 30000));
  TNotifyUpdateDlg* notice = ShownUpdateDialog();
  EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_FALSE(notice->isModal());
  EXPECT_EQ(notice->parentWidget(), &start_page_);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(checks_.NoticeWaiting());
  EXPECT_EQ(test::Child<QLabel>(notice, "lblHeader")->text(),
            "Updates are available for Lorvant, version 2.0");
  // The check has not finished while its notice is still open. Closing it with Escape emits
  // CheckFinished with true.
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_TRUE(test::EscapeCloses(notice));
  ASSERT_TRUE(test::WaitForSignals(finished));
  EXPECT_EQ(finished.at(0).at(0).toBool(), true);
}

// A 400-digit version makes a very long header. The dialog must still fit the screen, keep its
// close button inside its frame, and give the full header in its tooltip and accessible name.
TEST_F(UpdateDialogTest, AVeryLongAnswerKeepsTheDialogOnTheScreen) {
  const std::string digits(400, '7');
  server_.Reply(200, digits);
  QRect screen, dialog, close;
  QString tip, spoken;
  bool on_close = false;
  std::vector<std::string> problems;
  OnUpdateDialogBy(
      [&](TNotifyUpdateDlg* dlg) {
        screen = dlg->screen()->availableGeometry();
        dialog = dlg->frameGeometry();
        close = test::Child<QPushButton>(dlg, "btnClose")->geometry();
        tip = test::Child<QLabel>(dlg, "lblHeader")->toolTip();
        spoken = test::Child<QLabel>(dlg, "lblHeader")->accessibleName();
        on_close = test::KeyboardFocus(dlg) == test::Child<QPushButton>(dlg, "btnClose");
        problems = test::AcceleratorProblems(dlg);
        test::Child<QPushButton>(dlg, "btnClose")->click();
      },
      std::chrono::steady_clock::now() + std::chrono::seconds(30));
  // The explicit check is used here, and its dialog is handled by the watcher set up above.
  EXPECT_EQ(Finish([this] { checks_.CheckUpdate(); }), std::vector<bool>{true});
  EXPECT_LE(dialog.width(), screen.width());
  EXPECT_LE(dialog.height(), screen.height());
  // The button's geometry is in its parent's coordinates, so the dialog's size is placed at the
  // origin for the comparison.
  EXPECT_TRUE(QRect(QPoint(0, 0), dialog.size()).contains(close));
  const QString full =
      QString::fromStdString("Updates are available for Lorvant, version " + digits);
  EXPECT_EQ(tip, full);
  EXPECT_EQ(spoken, full);
  EXPECT_TRUE(on_close);
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// Against a silent server, CheckUpdate shows a modal progress dialog. It is stopped once by its
// Cancel button and once by Escape, and either way it finishes with false and leaves no dialog
// behind.
TEST_F(UpdateDialogTest, CheckUpdateShowsItIsCheckingAndCanBeStopped) {
  server_.NeverAnswer();
  TUpdateChecks patient{[] {
    return std::make_unique<TCurlHttpClient>(THttpLimits{60000, 60000});
  }};
  for (bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "Cancel");
    QSignalSpy finished(&patient, &TUpdateChecks::CheckFinished);
    patient.CheckUpdate();
    QProgressDialog* checking = patient.CheckingDialog();
    ASSERT_NE(checking, nullptr);
    EXPECT_TRUE(checking->isVisible());
    EXPECT_EQ(checking->labelText(), "Checking for updates...");
    EXPECT_EQ(QApplication::activeModalWidget(), checking);
    // The request is under way and the window still answers.
    ASSERT_TRUE(QTest::qWaitFor(
        [this, by_escape] { return server_.RequestCount() == (by_escape ? 2u : 1u); }, 30000));
    EXPECT_TRUE(finished.isEmpty());
    if (by_escape) {
      EXPECT_TRUE(test::EscapeCloses(checking));
    } else {
      auto* cancel = checking->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), "&Cancel");
      cancel->click();
    }
    ASSERT_TRUE(test::WaitForSignals(finished));
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    // A short wait lets any dialog that would appear late show up before the test checks that
    // there is none.
    QTest::qWait(200);
    EXPECT_EQ(ShownUpdateDialog(), nullptr);
    EXPECT_EQ(patient.CheckingDialog(), nullptr);
  }
}

}  // namespace
}  // namespace lorvant
