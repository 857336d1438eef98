// N equal parts from the command line, against the line splitter of GNU
// coreutils on the same files: the same lines in the same parts, byte for
// byte, and with a header every part starting with it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunLorvant.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// Builds the decimal numbers from `from` to `to`, one per LF line; for example, Lines(1, 3) gives
// "1\n2\n3\n", and from > to gives an empty string.
std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
  return text;
}

// Lines of varied length, some long enough to cross the reader's blocks.
std::string Varied(size_t bytes) {
  std::string text;
  unsigned seed = 7;
  while (text.size() < bytes) {
    // The seed is unsigned, so it wraps instead of overflowing, and the fixed start value gives
    // the same text on every run.
    seed = seed * 1103515245 + 12345;
    // When (seed >> 16) % 5 is zero, the line gets up to 19999 repeated bytes; otherwise it stays
    // under 90 bytes.
    const size_t length = (seed >> 16) % 5 == 0 ? (seed >> 8) % 20000 : (seed >> 8) % 90;
    text += std::string(length, static_cast<char>('a' + seed % 26));
    // Mixing CR LF with LF ends checks that both kinds of break fall into the same parts as GNU's.
    text += seed % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

std::string Part(const std::string& dir, const std::string& name) {
  return test::ReadBytes(dir + "/" + name);
}

// Each case holds a label for SCOPED_TRACE, the source bytes and the number of parts to ask for.
struct PartsCase {
  const char* what;
  std::string text;
  int parts;
};

TEST(SplitPartsTest, TheSameLinesInTheSamePartsAsGnuSplit) {
  // Without GNU split there is nothing to compare against, so the test is skipped instead of
  // failed.
  if (std::system("split --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no GNU split here";
  const PartsCase cases[] = {
      {"short lines, a share ending inside a line", Lines(1, 20), 3},
      {"short lines, seven parts", Lines(1, 20), 7},
      {"one line longer than several shares leaves parts empty",
       "a\n" + std::string(70, 'b') + "\nc\n", 4},
      {"more parts than bytes", "x\ny\nz\n", 10},
      {"CR LF lines and a last line without its end", "a\r\nb\r\nc", 2},
      {"an empty source gives empty parts", "", 3},
      {"one part", Lines(1, 5), 1},
      {"several megabytes across the reader's blocks", Varied(9 << 20), 5},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::MakeTempDir("parts");
    const std::string source = dir + "/s.txt";
    test::WriteBytes(source, c.text);
    const std::string n = std::to_string(c.parts);
    ASSERT_EQ(std::system(("split -n l/" + n + " -d -a 4 --numeric-suffixes=1 '" + source + "' '" +
                           dir + "/gnu'")
                              .c_str()),
              0);
    int exit_code = -1;
    const std::string output =
        test::RunLorvant({"split", source, dir + "/out", "-n", n, "--keep-line-ends"}, &exit_code);
    ASSERT_EQ(exit_code, 0) << output;
    std::string joined;
    for (int i = 1; i <= c.parts; ++i) {
      char gnu[16];
      std::snprintf(gnu, sizeof(gnu), "gnu%04d", i);
      // Every part up to N must exist, even when it is empty, as in the "more parts than bytes"
      // case.
      ASSERT_TRUE(test::PathExists(dir + "/out/" + std::to_string(i) + ".txt")) << i;
      EXPECT_EQ(Part(dir + "/out", std::to_string(i) + ".txt"), Part(dir, gnu)) << "part " << i;
      joined += Part(dir + "/out", std::to_string(i) + ".txt");
    }
    // No part N+1 may exist beyond the ones asked for.
    EXPECT_FALSE(test::PathExists(dir + "/out/" + std::to_string(c.parts + 1) + ".txt"));
    // The parts put back together must be the source exactly, with nothing lost, doubled or
    // reordered.
    EXPECT_EQ(joined, c.text);
  }
}

TEST(SplitPartsTest, WithAHeaderEveryPartStartsWithItAndNoRecordIsCut) {
  // CSV records, some with line breaks inside quotes, after one header line.
  const std::string header = "id,note\n";
  std::string body;
  for (int i = 1; i <= 400; ++i) {
    // Every seventh record has a quoted field with a line break and doubled quotes inside, six
    // quote marks in all, so a whole record always has an even count.
    body += std::to_string(i) + (i % 7 == 0 ? ",\"two\nlines, \"\"quoted\"\"\"\n" : ",plain\n");
  }
  const std::string dir = test::MakeTempDir("parts");
  test::WriteBytes(dir + "/s.csv", header + body);
  int exit_code = -1;
  const std::string output = test::RunLorvant({"split", dir + "/s.csv", dir + "/out", "--parts=6",
                                               "--header", "1", "--csv", "--keep-line-ends"},
                                              &exit_code);
  ASSERT_EQ(exit_code, 0) << output;
  std::string joined;
  // The share is computed from the body only, because each part repeats the header on top of it.
  const double share = static_cast<double>(body.size()) / 6;
  for (int i = 1; i <= 6; ++i) {
    const std::string part = Part(dir + "/out", std::to_string(i) + ".csv");
    // compare returns 0 only when the part begins with the full header line.
    ASSERT_EQ(part.compare(0, header.size(), header), 0) << "part " << i;
    const std::string rest = part.substr(header.size());
    // Whole records: every quote opened in the part is closed in it.
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '"') % 2, 0) << "part " << i;
    // Within one record of its share.
    EXPECT_LT(std::abs(static_cast<double>(rest.size()) - share), 40) << "part " << i;
    joined += rest;
  }
  EXPECT_EQ(joined, body);
}

TEST(SplitPartsTest, ACompressedSourceIsRefusedBeforeTheFolderIsTouched) {
  const std::string dir = test::MakeTempDir("parts");
  test::WriteBytes(dir + "/s.txt", Lines(1, 100));
  // gzip replaces s.txt with s.txt.gz, so only the compressed source is left.
  ASSERT_EQ(std::system(("gzip '" + dir + "/s.txt'").c_str()), 0);
  int exit_code = -1;
  const std::string output =
      test::RunLorvant({"split", dir + "/s.txt.gz", dir + "/out", "-n", "3"}, &exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(output.find("Equal parts need the size of the text, which the compressed file \"" +
                        dir + "/s.txt.gz\" does not tell; split it by lines instead."),
            std::string::npos)
      << output;
  // The refusal must come before the output folder is created.
  EXPECT_FALSE(test::PathExists(dir + "/out"));
}

}  // namespace
}  // namespace lorvant
