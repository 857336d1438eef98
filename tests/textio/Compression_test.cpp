#include "textio/Compression.h"

#include <cstdlib>
#include <random>

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include "base/Exception.h"
#include "support/TestEnv.h"
#include "textio/BlockTextReader.h"
#include "textio/CompressingFile.h"
#include "textio/TxtFileLineCounter.h"

namespace lorvant {
namespace {

// The standard tools, each writing to standard output.
struct Tool {
  Compression format;
  const char* compress;  // reads the file named after it
};
const Tool kTools[] = {
    {Compression::kGzip, "gzip -c"},
    {Compression::kZstd, "zstd -q -c"},
    {Compression::kXz, "xz -c"},
    {Compression::kBzip2, "bzip2 -c"},
};

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Lines of hexadecimal noise with every kind of line end, a UTF-8 mark
// and no final end: compressed, it is still several of the reader's input
// buffers long.
std::string NoisyText(int lines) {
  std::mt19937_64 rng(7);
  std::string text = "\xEF\xBB\xBF";
  const char* ends[] = {"\n", "\r\n", "\r"};
  char hex[17];
  for (int i = 0; i < lines; ++i) {
    for (int k = 0; k < 4; ++k) {
      std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(rng()));
      text += hex;
    }
    if (i + 1 < lines) text += ends[rng() % 3];
  }
  return text;
}

std::vector<std::string> Lines(const std::string& file, size_t block = 4096) {
  TBlockTextReader reader(block);
  reader.Open(file);
  std::vector<std::string> lines;
  while (reader.ReadLine()) lines.emplace_back(reader.CurrentBytes());
  return lines;
}

// The message a read of the file fails with; "" when it reads whole.
std::string ReadFailure(const std::string& file) {
  try {
    Lines(file);
  } catch (const EReadError& e) {
    return e.Message();
  }
  return "";
}

TEST(CompressionTest, FormatIsToldByItsFirstBytesAndNamesLoseTheirSuffix) {
  EXPECT_EQ(CompressionOfHead("\x1F\x8B\x08"), Compression::kGzip);
  EXPECT_EQ(CompressionOfHead("\x28\xB5\x2F\xFD\x04"), Compression::kZstd);
  EXPECT_EQ(CompressionOfHead("\x5A\x2A\x4D\x18\x04"), Compression::kZstd);  // skippable
  EXPECT_EQ(CompressionOfHead(std::string("\xFD"
                                          "7zXZ\0",
                                          6)),
            Compression::kXz);
  EXPECT_EQ(CompressionOfHead("\xFD"
                              "7zXZ"),
            Compression::kNone);
  EXPECT_EQ(CompressionOfHead("BZh91AY&SY"), Compression::kBzip2);
  EXPECT_EQ(CompressionOfHead("BZh0"), Compression::kNone);
  EXPECT_EQ(CompressionOfHead("BZhello"), Compression::kNone);
  EXPECT_EQ(CompressionOfHead("\x1F"), Compression::kNone);
  EXPECT_EQ(CompressionOfHead("id,name\n"), Compression::kNone);
  EXPECT_EQ(WithoutCompressionSuffix("/d/orders.csv.gz"), "/d/orders.csv");
  EXPECT_EQ(WithoutCompressionSuffix("a.TXT.ZST"), "a.TXT");
  EXPECT_EQ(WithoutCompressionSuffix("a.log.xz"), "a.log");
  EXPECT_EQ(WithoutCompressionSuffix("a.csv.bz2"), "a.csv");
  EXPECT_EQ(WithoutCompressionSuffix("a.csv"), "a.csv");
  EXPECT_EQ(WithoutCompressionSuffix(".gz"), ".gz");
}

// Each format made by its own tool reads as the text it holds, line for
// line, whatever the file is called; the counter counts the text's lines.
TEST(CompressionTest, EachFormatReadsAsItsText) {
  const std::string dir = test::MakeTempDir("codec");
  const std::string plain = dir + "/plain.txt";
  test::WriteBytes(plain, NoisyText(12000));
  const std::vector<std::string> expected = Lines(plain);
  const int64_t count = TTxtFileLineCounter(plain).Count();
  ASSERT_EQ(count, 12000);
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(CompressionName(tool.format));
    const std::string packed = dir + "/" + CompressionName(tool.format) + ".txt";  // no suffix
    Shell(std::string(tool.compress) + " " + plain + " >" + packed);
    ASSERT_GT(test::ReadBytes(packed).size(), 2 * TDecompressingFile::kInputSize);
    TBlockTextReader reader;
    reader.Open(packed);
    EXPECT_EQ(reader.FileCompression(), tool.format);
    EXPECT_EQ(reader.Bom(), "\xEF\xBB\xBF");
    EXPECT_EQ(Lines(packed, 1000), expected);
    EXPECT_EQ(TTxtFileLineCounter(packed, 4096).Count(), count);
  }
  // A plain file is plain, whatever its name says.
  const std::string named = dir + "/plain.txt.gz";
  test::WriteBytes(named, "a\nb\n");
  EXPECT_EQ(Lines(named), (std::vector<std::string>{"a", "b"}));
}

// gzip members, zstd frames and xz streams one after another read whole.
TEST(CompressionTest, ConcatenatedStreamsReadWhole) {
  const std::string dir = test::MakeTempDir("concat");
  test::WriteBytes(dir + "/a", "first\nsecond\n");
  test::WriteBytes(dir + "/b", "third\n");
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(CompressionName(tool.format));
    const std::string packed = dir + "/both" + CompressionSuffix(tool.format);
    Shell(std::string(tool.compress) + " " + dir + "/a >" + packed + " && " + tool.compress + " " +
          dir + "/b >>" + packed + " && " + tool.compress + " " + dir + "/a >>" + packed);
    EXPECT_EQ(Lines(packed, 16),
              (std::vector<std::string>{"first", "second", "third", "first", "second"}));
    EXPECT_EQ(TTxtFileLineCounter(packed).Count(), 5);
  }
}

// A stream cut short, one whose bytes were changed, and gzip data followed
// by what is none fail the read naming the file and what is wrong; the
// counter gives no count for them.
TEST(CompressionTest, ADamagedStreamFailsTheReadNamingTheFile) {
  const std::string dir = test::MakeTempDir("damaged");
  const std::string plain = dir + "/plain.txt";
  test::WriteBytes(plain, NoisyText(3000));
  for (const Tool& tool : kTools) {
    const std::string name = CompressionName(tool.format);
    const std::string packed = dir + "/whole" + CompressionSuffix(tool.format);
    Shell(std::string(tool.compress) + " " + plain + " >" + packed);
    const std::string bytes = test::ReadBytes(packed);
    std::string changed = bytes;
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) changed[i] ^= 0x55;
    struct Case {
      std::string what, bytes, why;
    } cases[] = {
        {"cut short", bytes.substr(0, bytes.size() / 2), "it is cut short."},
        {"cut before its trailer", bytes.substr(0, bytes.size() - 3), "it is cut short."},
        {"changed", changed, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ", " + c.what);
      const std::string file = dir + "/" + name + ".damaged";
      test::WriteBytes(file, c.bytes);
      const std::string message = ReadFailure(file);
      const std::string start =
          "Cannot read file \"" + file + "\". The " + name + " stream is damaged: ";
      EXPECT_EQ(message.substr(0, start.size()), start) << message;
      EXPECT_TRUE(message.ends_with(c.why)) << message;
      int64_t lines = -1;
      EXPECT_FALSE(TTxtFileLineCounter(file).TryCount(&lines));
    }
  }
  const std::string trailing = dir + "/trailing.gz";
  Shell("gzip -c " + plain + " >" + trailing + " && echo garbage >>" + trailing);
  EXPECT_EQ(ReadFailure(trailing), "Cannot read file \"" + trailing +
                                       "\". The gzip stream is damaged: what follows its end is "
                                       "no gzip data.");
  const std::string trailing_bz2 = dir + "/trailing.bz2";
  Shell("bzip2 -c " + plain + " >" + trailing_bz2 + " && echo garbage >>" + trailing_bz2);
  EXPECT_EQ(ReadFailure(trailing_bz2),
            "Cannot read file \"" + trailing_bz2 +
                "\". The bzip2 stream is damaged: what follows its end is no bzip2 data.");
}

// A format this program does not read is refused by its first bytes,
// whatever the file is called, rather than split as if it were text.
TEST(CompressionTest, FormatsNotReadAreRefusedByTheirFirstBytes) {
  const std::string dir = test::MakeTempDir("unread");
  const std::string plain = dir + "/plain.txt";
  test::WriteBytes(plain, NoisyText(200));
  const struct {
    const char *make, *name;
  } formats[] = {{"lz4 -q -c", "lz4"}, {"xz --format=lzma -c", "lzma"}, {"zip -q -j - ", "zip"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const std::string packed = dir + "/" + f.name + ".txt";
    Shell(std::string(f.make) + " " + plain + " >" + packed);
    EXPECT_EQ(ReadFailure(packed), "\"" + packed + "\" is " + f.name +
                                       " data, which this program cannot read; decompress it "
                                       "first (to a file, or piped in as -).");
  }
  EXPECT_STREQ(UnreadableFormatOfHead("7z\xBC\xAF\x27\x1C\x00\x04"), "7z");
  EXPECT_STREQ(UnreadableFormatOfHead("\x1F\x9D\x90"), "compress (.Z)");
  EXPECT_STREQ(UnreadableFormatOfHead("LZIP\x01"), "lzip");
  EXPECT_EQ(UnreadableFormatOfHead("PK is a column\n"), nullptr);
  EXPECT_EQ(UnreadableFormatOfHead("id,name\n"), nullptr);
}

// How far through the file the reading has come is told in compressed
// bytes: it rises with the lines read and ends at the file's size.
TEST(CompressionTest, StoredPositionFollowsTheCompressedBytes) {
  const std::string dir = test::MakeTempDir("position");
  const std::string plain = dir + "/plain.txt";
  const int kLines = 20000;
  test::WriteBytes(plain, NoisyText(kLines));
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(CompressionName(tool.format));
    const std::string packed = dir + "/p" + CompressionSuffix(tool.format);
    Shell(std::string(tool.compress) + " " + plain + " >" + packed);
    const int64_t size = static_cast<int64_t>(test::ReadBytes(packed).size());
    TBlockTextReader reader(64 << 10);
    reader.Open(packed);
    EXPECT_EQ(reader.FileSize(), size);
    int64_t last = 0, at_half = 0;
    for (int line = 0; reader.ReadLine(); ++line) {
      const int64_t now = reader.StoredPosition();
      ASSERT_GE(now, last);
      ASSERT_LE(now, size);
      last = now;
      if (line == kLines / 2) at_half = now;
    }
    EXPECT_EQ(last, size);
    // bzip2 gives its text a block (900 kB) at a time: the position moves
    // in steps that large.
    if (tool.format == Compression::kBzip2) continue;
    EXPECT_GT(at_half, size * 2 / 5);
    EXPECT_LT(at_half, size * 3 / 5);
  }
}

// Pieces written compressed are what the standard tools read back as the
// bytes appended, an empty one included.
// What the codec's library decodes of a stream that is not ended: all
// that was flushed into it.
std::string DecodedSoFar(const std::string& stream, Compression format) {
  std::string out(1 << 20, '\0');
  size_t made = 0;
  if (format == Compression::kGzip) {
    z_stream zs{};
    inflateInit2(&zs, 16 + MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    zs.avail_in = static_cast<uInt>(stream.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_SYNC_FLUSH);
    made = out.size() - zs.avail_out;
    inflateEnd(&zs);
  } else {
    ZSTD_DCtx* ds = ZSTD_createDCtx();
    ZSTD_inBuffer in{stream.data(), stream.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    while (in.pos < in.size && !ZSTD_isError(ZSTD_decompressStream(ds, &to, &in))) {
    }
    made = to.pos;
    ZSTD_freeDCtx(ds);
  }
  out.resize(made);
  return out;
}

// Either way of writing, the tools read the piece as the bytes appended:
// flushed at each append (what an append took can be decoded at once), or
// kept by the codec until the close, zstd's work spread over its workers
// in jobs the text is several of.
TEST(CompressionTest, CompressedPiecesAreReadByTheTools) {
  const std::string dir = test::MakeTempDir("pieces");
  const std::string text = NoisyText(60000);  // several output buffers and zstd jobs
  const struct {
    Compression format;
    const char *test, *decompress;
  } formats[] = {{Compression::kGzip, "gzip -t", "gzip -dc"},
                 {Compression::kZstd, "zstd -q -t", "zstd -q -dc"}};
  using Written = TCompressingFile::Written;
  for (const auto& f : formats) {
    for (const Written written : {Written::kEachAppend, Written::kAtClose}) {
      SCOPED_TRACE(std::string(CompressionName(f.format)) +
                   (written == Written::kAtClose ? " at close" : " each append"));
      for (const std::string& bytes : {text, std::string()}) {
        const std::string piece = dir + "/1.txt" + CompressionSuffix(f.format);
        const std::string shown = "shown" + std::string(CompressionSuffix(f.format));
        {
          TCompressingFile file(Env::Default()->OpenForAppend(piece), f.format, shown, written);
          for (size_t at = 0; at < bytes.size(); at += 70001) {
            file.Append(bytes.data() + at, std::min<size_t>(70001, bytes.size() - at));
            if (at == 70001 && written == Written::kEachAppend) {
              const std::string so_far = DecodedSoFar(test::ReadBytes(piece), f.format);
              EXPECT_EQ(so_far.size(), 2u * 70001);
              EXPECT_TRUE(so_far == bytes.substr(0, 2 * 70001));
            }
          }
          EXPECT_EQ(file.PlainBytes(), static_cast<int64_t>(bytes.size()));
          file.Close();
        }
        Shell(std::string(f.test) + " " + piece);
        Shell(std::string(f.decompress) + " " + piece + " >" + dir + "/back");
        const std::string back = test::ReadBytes(dir + "/back");
        EXPECT_EQ(back.size(), bytes.size());
        EXPECT_TRUE(back == bytes);
        std::remove(piece.c_str());
      }
    }
  }
}

}  // namespace
}  // namespace lorvant
