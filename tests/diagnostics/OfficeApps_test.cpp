/*
 * Checks that each office program's path, version text and architecture come from its value in the
 * settings store. An empty value gives no path, no version and x86; a file holding a version
 * marker gives its own path and the version shown as "v16.0.1 build 2".
 */
#include "diagnostics/OfficeApps.h"

#include <gtest/gtest.h>

#include "os/VersionUtil.h"
#include "settings/RegUtil.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

TEST(OfficeAppsTest, PathsFromTheSettingsStore) {
  const std::string file = test::MakeTempDir("office") + "/office";
  test::WriteBytes(file, VersionMarker("16.0.1.2"));
  struct Case {
    const char* value;
    std::string (*path)();
    std::string (*version)();
    std::string (*arch)();
  } cases[] = {
      {"AccessPath", GetAccessPath, GetAccessVersionText, GetAccessArchitecture},
      {"ExcelPath", GetExcelPath, GetExcelVersionText, GetExcelArchitecture},
  };
  for (const Case& c : cases) {
    RegWriteString(kProductKey, c.value, "");
    EXPECT_EQ(c.path(), "") << c.value;
    EXPECT_EQ(c.version(), "");
    EXPECT_EQ(c.arch(), "x86");
    RegWriteString(kProductKey, c.value, file);
    EXPECT_EQ(c.path(), file);
    EXPECT_EQ(c.version(), "v16.0.1 build 2");
    EXPECT_EQ(c.arch(), "x86");
  }
}

}  // namespace
}  // namespace lorvant
