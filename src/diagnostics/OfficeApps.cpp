/*
 * Reads the configured paths from the settings store anew on each call and describes the program
 * at each path. An empty path skips both lookups: the version is then "" and the architecture
 * "x86".
 */
#include "diagnostics/OfficeApps.h"

#include "os/VersionUtil.h"
#include "settings/RegUtil.h"

namespace lorvant {
namespace {

std::string OfficeVersionText(const std::string& path) {
  return path.empty() ? "" : GetFileVersionInfoText(path);
}

std::string OfficeArchitecture(const std::string& path) {
  // An unconfigured program thus counts as 32-bit, never as 64-bit, in the solution lookup.
  return path.empty() ? "x86" : GetBinaryArchitecture(path);
}

}  // namespace

std::string GetAccessPath() { return RegReadString(kProductKey, "AccessPath"); }
std::string GetExcelPath() { return RegReadString(kProductKey, "ExcelPath"); }
std::string GetAccessVersionText() { return OfficeVersionText(GetAccessPath()); }
std::string GetExcelVersionText() { return OfficeVersionText(GetExcelPath()); }
std::string GetAccessArchitecture() { return OfficeArchitecture(GetAccessPath()); }
std::string GetExcelArchitecture() { return OfficeArchitecture(GetExcelPath()); }

}  // namespace lorvant
