/*
 * Checks the crash report's path from text to request. ClassifyMessage turns a message into the
 * heading shown, TFormFields keeps named fields in the order they were added, Prepare fills those
 * fields and any advice from a message and log text, and Send posts them as a multipart form to
 * the address named by LORVANT_ENDPOINT. The send tests share a fixture that points that address
 * at a local test server, clears the registered user and the debug log, logs one known line and
 * prepares a report before each test. WithoutAccountDetails is checked on its own and through
 * Send, with an account environment swapped in for the scope.
 */
#include "diagnostics/ExceptionReport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "diagnostics/DebugHelper.h"
#include "diagnostics/OfficeVersionSolution.h"
#include "diagnostics/PrivateText.h"
#include "log/Log.h"
#include "net/CurlHttpClient.h"
#include "os/Env.h"
#include "os/SystemInfo.h"
#include "settings/RegUtil.h"
#include "support/TestEnv.h"
#include "support/TestHttpServer.h"

namespace lorvant {
namespace {

using test::TestHttpServer;

// Collects field names in the order Items holds them, so a test compares order as well as
// membership.
std::vector<std::string> Names(const TFormFields& fields) {
  std::vector<std::string> names;
  for (const auto& item : fields.Items()) names.push_back(item.first);
  return names;
}

// An assertion message is cut to its leading words, the same words in lower case stay whole, a
// memory fault maps to a fixed heading, the database library's name maps to another wherever it
// stands in the text, and any other message comes back unchanged.
TEST(ExceptionReportTest, ClassifiesOnlyWhatIsShown) {
  const std::pair<std::string, std::string> cases[] = {
      {"Assertion failure (x.cpp, line 3)", "Assertion failure"},
      {"assertion failure here", "assertion failure here"},  // letter case counts
      {"Access violation at address 0040A1B2 in module 'x'. Read of address 0", "Memory Error"},
      {"UniDAC: table not found", "Database Error"},
      {"The error: UniDAC", "Database Error"},
      {"Disk full", "Disk full"},
  };
  for (const auto& [message, shown] : cases) {
    EXPECT_EQ(TExceptionReport::ClassifyMessage(message), shown) << message;
  }
}

// Get gives an empty string for a removed name, the same as for a name never set.
TEST(ExceptionReportTest, FieldsKeepTheirPlaceAndEmptyOnesAreRemoved) {
  TFormFields fields;
  fields.Set("a", "1");
  fields.Set("b", "2");
  fields.Set("c", "3");
  fields.Set("a", "one");  // replaced where it stands
  fields.Set("b", "");     // removed
  fields.Set("d", "");     // never added
  EXPECT_EQ(Names(fields), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(fields.Get("a"), "one");
  EXPECT_EQ(fields.Get("b"), "");
}

TEST(ExceptionReportTest, PreparedFieldsComeInTheirOrderWithTheFullMessage) {
  // Clearing RegisterUser keeps register_user out of the fields, so the seven names below are the
  // whole list.
  RegWriteString(kProductKey, "RegisterUser", "");
  const std::string message = "Access violation at address 00401234. Write of address 0";
  TExceptionReport report;
  report.Prepare(message, "");
  EXPECT_EQ(Names(report.Fields),
            (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                      "excel_version", "info", "msg"}));
  EXPECT_EQ(report.Fields.Get("app_name"), "Lorvant");
  EXPECT_EQ(report.Fields.Get("msg"), message);
  EXPECT_EQ(report.Fields.Get("access_version"), " (x86)");  // no office program registered
  // rfind from position 0 only matches at the start, so this checks that info begins with the full
  // message, a blank line and then the system details.
  EXPECT_EQ(report.Fields.Get("info").rfind("Exception: " + message + "\r\n\r\nSystem Info: ", 0),
            0u);
  EXPECT_NE(report.Fields.Get("info").find("\r\nSystem Decimal Separator: "), std::string::npos);
  EXPECT_TRUE(report.Advice.empty());

  // With a user registered, register_user is placed at index 3, straight after app_version. A
  // message naming an .accdb file also adds keyword as the last field and fills Advice.
  RegWriteString(kProductKey, "RegisterUser", "Ada");
  TExceptionReport named;
  named.Prepare("Cannot open file \"orders.accdb\"", "");
  EXPECT_EQ(named.Fields.Items()[3], (std::pair<std::string, std::string>{"register_user", "Ada"}));
  EXPECT_EQ(named.Fields.Items().back(),
            (std::pair<std::string, std::string>{"keyword", "office_engine"}));
  EXPECT_NE(named.Advice.find("Microsoft Access Database Engine"), std::string::npos);
  RegWriteString(kProductKey, "RegisterUser", "");

  // The message here names no database file, so the keyword must come from the log text passed as
  // the second argument.
  TExceptionReport from_log;
  from_log.Prepare("Something failed", "... could not read data.accdb ...");
  EXPECT_EQ(from_log.Fields.Get("keyword"), "office_engine");
}

// Search finds a solution only for .accdb text, and only when the database program is 64-bit,
// unregistered, or 32-bit older than 12. For example, x86 with v11 is found and x86 with v12 is
// not. Keyword is set exactly when Search returns true.
TEST(ExceptionReportTest, SolutionLookupFollowsTheDatabaseProgram) {
  struct Case {
    std::string text, architecture, version;
    bool found;
  };
  const Case cases[] = {
      {"x.accdb", "x86", "", true},                  // none registered: 32-bit and old
      {"x.accdb", "x64", "v16.0.1 build 2", true},   // 64-bit
      {"x.accdb", "x86", "v11.0.0 build 1", true},   // 32-bit, older than 12
      {"x.accdb", "x86", "v12.0.0 build 1", false},  // 32-bit, new enough
      {"x.mdb", "x86", "", false},                   // applies, but only .accdb has one
      {"Cannot create ODBC alias", "x64", "", false},
      {"plain error", "x64", "", false},
  };
  for (const Case& c : cases) {
    TOfficeVersionSolution solution(c.architecture, c.version);
    EXPECT_EQ(solution.Search(c.text), c.found) << c.text << " " << c.version;
    EXPECT_EQ(solution.Keyword, c.found ? "office_engine" : "") << c.text;
  }
}

// Each test gets a fresh local server, with LORVANT_ENDPOINT pointed at it for the fixture's life.
// The report is prepared from "Disk full" and a log holding one known line, so a test can tell
// whether Send sent that log and whether it cleared it.
class ReportSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoint_ = std::make_unique<test::ScopedEnvVar>("LORVANT_ENDPOINT", server_.BaseUrl().c_str());
    RegWriteString(kProductKey, "RegisterUser", "");
    TDebugHelper::ClearLog();
    TLog::Global()->Debug("line one of the log");
    report_.Prepare("Disk full", TDebugHelper::GetLog());
  }

  TestHttpServer server_;
  TCurlHttpClient http_{THttpLimits{2000, 5000}};
  // Held by pointer so it can be created in SetUp, once server_ has a URL, and go away with the
  // fixture.
  std::unique_ptr<test::ScopedEnvVar> endpoint_;
  TExceptionReport report_;
};

// With a screenshot path and true, Send posts every field in order, then the screenshot as a file
// part, then the log. Each text part carries its field value byte for byte.
TEST_F(ReportSendTest, PostsEachFieldAsAPartInOrderWithTheScreenshotAsAFile) {
  const std::string shot = test::MakeTempDir("shot") + "/screenshot.jpg";
  // The explicit length keeps the embedded NUL and CR LF, which the file part must carry
  // unchanged.
  const std::string jpeg("\xFF\xD8\xFF\xE0 any bytes \0 \r\n end\xFF\xD9", 26);
  test::WriteBytes(shot, jpeg);
  server_.Reply(200, "<p>Known problem</p>");
  report_.Send(http_, shot, true);

  ASSERT_EQ(server_.RequestCount(), 1u);
  const auto request = server_.Requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/report_exception.php");
  const auto parts = test::ParseMultipart(request);
  std::vector<std::string> names;
  for (const auto& part : parts) names.push_back(part.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                      "excel_version", "info", "msg", "screenshot", "log"}));
  for (const auto& part : parts) {
    if (part.name == "screenshot") {
      EXPECT_EQ(part.filename, "screenshot.jpg");
      EXPECT_EQ(part.content_type, "mime/jpeg");
      EXPECT_EQ(part.body, jpeg);
    } else {
      EXPECT_EQ(part.content_type, "text/plain; charset=UTF-8") << part.name;
      EXPECT_EQ(part.transfer_encoding, "8bit") << part.name;
      EXPECT_EQ(part.body, report_.Fields.Get(part.name)) << part.name;
    }
  }
  EXPECT_NE(parts[5].body.find("\r\n\r\nSystem Info: "), std::string::npos);  // CR LF kept
  EXPECT_NE(parts.back().body.find("line one of the log"), std::string::npos);
  EXPECT_EQ(report_.Reply, "<p>Known problem</p>");
  EXPECT_EQ(TDebugHelper::GetLog(), "");  // the log that was sent is gone
}

// The account the report comes from: its home and login name as tests set
// them.
class AccountEnv : public EnvWrapper {
 public:
  // Forwards to the default environment except for the two account queries, which answer with the
  // values given here.
  AccountEnv(std::string home, std::string name)
      : EnvWrapper(Env::Default()), home_(std::move(home)), name_(std::move(name)) {}
  std::string AccountHome() override { return home_; }
  std::string AccountName() override { return name_; }

 private:
  std::string home_, name_;
};

// What leaves the machine writes the home as "~" (every spelling, links
// followed) and the login name not at all; other text stays as it was.
TEST(PrivateTextTest, TheHomeIsTildeAndTheNameIsGone) {
  const std::string base = test::MakeTempDir("private");
  const std::string home = base + "/homes/alice";
  std::filesystem::create_directories(home);
  // The link gives the home a second spelling. HOME is set to the link while the account reports
  // the real path, so both spellings must become ~.
  std::filesystem::create_directory_symlink(home, base + "/link");
  test::ScopedEnvVar home_var("HOME", (base + "/link").c_str());
  AccountEnv env(home, "alice");
  ScopedEnv scoped(&env);
  const struct {
    std::string text, sent;
  } cases[] = {
      {"Cannot open file \"" + home + "/data/x.csv\".", "Cannot open file \"~/data/x.csv\"."},
      {"To : " + base + "/link/out", "To : ~/out"},
      {"From : " + home, "From : ~"},
      {base + "/homes/alice2/x", base + "/homes/alice2/x"},  // someone else's
      {"/tmp/alice/x by alice; malice stays", "/tmp/<user>/x by <user>; malice stays"},
      {"nothing personal", "nothing personal"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutAccountDetails(c.text), c.sent) << c.text;
  // A short name goes only where it is a path component.
  AccountEnv short_name(home, "al");
  ScopedEnv scoped_short(&short_name);
  EXPECT_EQ(WithoutAccountDetails("/srv/al/x: al said"), "/srv/<user>/x: al said");
}

// The report's texts and log go out without the account's details, and to
// an encrypted address unless one is set.
TEST_F(ReportSendTest, TheSentReportNamesNoAccount) {
  // The message, the logged line and the home path all name the account. Every sent part is then
  // checked for both the home path and the login name.
  const std::string home = test::MakeTempDir("sender") + "/bob";
  std::filesystem::create_directories(home);
  test::ScopedEnvVar home_var("HOME", home.c_str());
  AccountEnv env(home, "bob");
  ScopedEnv scoped(&env);
  TDebugHelper::ClearLog();
  TLog::Global()->Debug("Split " + home + "/orders.csv for bob");
  TExceptionReport report;
  report.Prepare("Cannot read file \"" + home + "/orders.csv\".", TDebugHelper::GetLog());
  report.Send(http_, "", true);
  ASSERT_EQ(server_.RequestCount(), 1u);
  for (const auto& part : test::ParseMultipart(server_.Requests()[0])) {
    EXPECT_EQ(part.body.find(home), std::string::npos) << part.name;
    EXPECT_EQ(part.body.find("bob"), std::string::npos) << part.name;
    if (part.name == "msg") {
      EXPECT_EQ(part.body, "Cannot read file \"~/orders.csv\".");
    }
    if (part.name == "log") {
      EXPECT_NE(part.body.find("Split ~/orders.csv for <user>"), std::string::npos);
    }
  }
  // Once the variable is removed, VendorEndpoint falls back to a built-in encrypted address. A
  // value that is set loses its trailing slash but keeps its letter case, and an http scheme in
  // capitals still counts as unencrypted.
  test::ScopedEnvVar unset("LORVANT_ENDPOINT", nullptr);
  EXPECT_EQ(VendorEndpoint(), "https://www.pelmora.example");
  EXPECT_TRUE(EndpointIsEncrypted());
  test::ScopedEnvVar plain("LORVANT_ENDPOINT", "HTTP://reports.example/");
  EXPECT_EQ(VendorEndpoint(), "HTTP://reports.example");
  EXPECT_FALSE(EndpointIsEncrypted());
}

// With false, the screenshot, the log and register_user are all left out, and no part goes as a
// file. The log stays in place because only a log that was sent is cleared.
TEST_F(ReportSendTest, LeftOutPartsAreNotSentAndTheLogStays) {
  report_.Send(http_, "", false);
  ASSERT_EQ(server_.RequestCount(), 1u);
  for (const auto& part : test::ParseMultipart(server_.Requests()[0])) {
    EXPECT_NE(part.name, "screenshot");
    EXPECT_NE(part.name, "log");
    EXPECT_NE(part.name, "register_user");
    EXPECT_TRUE(part.filename.empty());
  }
  EXPECT_NE(TDebugHelper::GetLog().find("line one of the log"), std::string::npos);
}

// Three failures each throw EHttpError: a 500 reply, a screenshot file that does not exist, and an
// address where nothing listens. The missing file is caught before any request, so the count stays
// at 1. The log is still there afterwards, so none of the failures cleared it.
TEST_F(ReportSendTest, AFailedSendThrowsAndKeepsTheLog) {
  server_.Reply(500, "<h1>Internal error</h1>");
  EXPECT_THROW(report_.Send(http_, "", true), EHttpError);
  EXPECT_EQ(report_.Reply, "");  // an error page is not the endpoint's answer
  const std::string missing = test::MakeTempDir("gone") + "/screenshot.jpg";
  EXPECT_THROW(report_.Send(http_, missing, false), EHttpError);
  EXPECT_EQ(server_.RequestCount(), 1u);  // an unreadable file sends nothing
  test::ScopedEnvVar nowhere("LORVANT_ENDPOINT", TestHttpServer::UnusedPortUrl().c_str());
  EXPECT_THROW(report_.Send(http_, "", true), EHttpError);
  EXPECT_NE(TDebugHelper::GetLog().find("line one of the log"), std::string::npos);
}

}  // namespace
}  // namespace lorvant
