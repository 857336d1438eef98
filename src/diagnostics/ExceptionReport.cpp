/*
 * Assembles an error report as an ordered list of form fields and posts it. Prepare fills the
 * descriptive fields from the system, the settings store and the office programs, and runs the
 * solution lookup. Send adds the screenshot and the log, posts Parts() and keeps the reply body.
 * The descriptive fields are present in the post only if Prepare ran before Send.
 */
#include "diagnostics/ExceptionReport.h"

#include <algorithm>

#include "base/TextUtil.h"
#include "diagnostics/DebugHelper.h"
#include "diagnostics/OfficeApps.h"
#include "diagnostics/OfficeVersionSolution.h"
#include "diagnostics/PrivateText.h"
#include "os/SystemInfo.h"
#include "os/VersionUtil.h"
#include "settings/RegUtil.h"

namespace lorvant {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string ContentTypeFor(const std::string& path) {
  const std::string lower = LowerAscii(path);
  // Matched anywhere in the lowercased path and in this order, so "/tmp/Shot.PNG" gives
  // "mime/png". A path with none of the three gives "".
  if (lower.find("jpg") != std::string::npos) return "mime/jpeg";
  if (lower.find("gif") != std::string::npos) return "mime/gif";
  if (lower.find("png") != std::string::npos) return "mime/png";
  return "";
}

}  // namespace

void TFormFields::Set(const std::string& name, const std::string& value) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&name](const auto& item) { return item.first == name; });
  // An empty value both removes a present name and keeps a new one out. Only the first entry with
  // that name is looked at.
  if (value.empty()) {
    if (it != items_.end()) items_.erase(it);
  } else if (it != items_.end()) {
    it->second = value;
  } else {
    items_.emplace_back(name, value);
  }
}

std::string TFormFields::Get(const std::string& name) const {
  for (const auto& item : items_) {
    if (item.first == name) return item.second;
  }
  return "";
}

std::string TExceptionReport::ClassifyMessage(const std::string& message) {
  // Checked in order: the first two only at the start of message, "UniDAC" anywhere in it. For
  // example, "Access violation at address 0" gives "Memory Error".
  if (StartsWith(message, "Assertion failure")) return "Assertion failure";
  if (StartsWith(message, "Access violation")) return "Memory Error";
  if (message.find("UniDAC") != std::string::npos) return "Database Error";
  return message;
}

void TExceptionReport::Prepare(const std::string& message, const std::string& debug_log) {
  ErrorMessage = message;
  Fields.Set("app_name", "Lorvant");
  Fields.Set("os_version", GetOSVersionText());
  Fields.Set("app_version", GetAppVersionText());
  // An empty user name removes "register_user", so that field is left out of the post rather than
  // sent blank.
  Fields.Set("register_user", RegisteredUserName());
  Fields.Set("access_version", GetAccessVersionText() + " (" + GetAccessArchitecture() + ")");
  Fields.Set("excel_version", GetExcelVersionText() + " (" + GetExcelArchitecture() + ")");
  // What leaves the machine says "~" for the home and never whose it is.
  Fields.Set("info", WithoutAccountDetails("Exception: " + ErrorMessage +
                                           "\r\n\r\nSystem Info: " + GetSystemInfoText()));
  Fields.Set("msg", WithoutAccountDetails(ErrorMessage));
  TOfficeVersionSolution solution;
  // The debug log is searched only when message yields no solution. Each Search resets Solution
  // and Keyword, so the last one decides them.
  if (solution.Search(ErrorMessage) || solution.Search(debug_log)) {
    Advice = solution.Solution;
    Fields.Set("keyword", solution.Keyword);
  }
}

void TExceptionReport::Send(THttpClient& http, const std::string& screenshot_file, bool include_log,
                            const std::atomic<bool>* cancel) {
  // An empty screenshot_file, or an excluded log, removes that field. A report sent again after
  // one that included them therefore does not carry them over.
  Fields.Set("screenshot", screenshot_file);
  Fields.Set("log", include_log ? WithoutAccountDetails(TDebugHelper::GetLog()) : "");
  const THttpReply reply = http.PostForm(ReportExceptionUrl(), Parts(), cancel);
  if (reply.status < 200 || reply.status > 299) {
    throw EHttpError("The report page answered with HTTP status " + std::to_string(reply.status) +
                     ".");
  }
  Reply = reply.body;
  if (include_log) TDebugHelper::ClearLog();
}

std::vector<THttpPart> TExceptionReport::Parts() const {
  std::vector<THttpPart> parts;
  for (const auto& [name, value] : Fields.Items()) {
    THttpPart part;
    part.name = name;
    part.value = value;
    // Matched case-insensitively anywhere in the name, so a "Screenshot" field is also a file
    // part, its value being the path to upload.
    if (LowerAscii(name).find("screenshot") != std::string::npos) {
      part.is_file = true;
      part.content_type = ContentTypeFor(value);
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

std::string ReportExceptionUrl() { return VendorEndpoint() + "/report_exception.php"; }

std::string RegisteredUserName() { return RegReadString(kProductKey, "RegisterUser"); }

}  // namespace lorvant
