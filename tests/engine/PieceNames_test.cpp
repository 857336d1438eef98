#include "engine/PieceNames.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

// A piece's name, and which names a folder may hold that are this split's
// own pieces: exactly the names it writes, no other spelling of a number.
TEST(PieceNamesTest, NamesAndTheNamesTakenForPieces) {
  const TPieceNames plain{"", 0, ".csv"};
  const TPieceNames padded{"orders_", 3, ".csv.gz"};
  EXPECT_EQ(plain.Name(1), "1.csv");
  EXPECT_EQ(plain.Name(120), "120.csv");
  EXPECT_EQ(padded.Name(7), "orders_007.csv.gz");
  EXPECT_EQ(padded.Name(1234), "orders_1234.csv.gz");
  EXPECT_EQ((TPieceNames{"", 2, ""}).Name(3), "03");
  const struct {
    const TPieceNames& names;
    const char* name;
    bool held;
  } cases[] = {
      {plain, "1.csv", true},
      {plain, "10.csv", true},
      {plain, "01.csv", false},
      {plain, "0.csv", false},
      {plain, "-1.csv", false},
      {plain, ".csv", false},
      {plain, "1.txt", false},
      {plain, "a1.csv", false},
      {padded, "orders_001.csv.gz", true},
      {padded, "orders_1000.csv.gz", true},
      {padded, "orders_1.csv.gz", false},
      {padded, "orders_0001.csv.gz", false},
      {padded, "orders_000.csv.gz", false},
      {padded, "001.csv.gz", false},
      {padded, "orders_001.csv", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names.Holds(c.name), c.held) << c.name;
}

// The pieces carry the text's extension: a compression suffix goes, whether
// or not the source is compressed, and the pieces' own codec adds its own.
TEST(PieceNamesTest, PiecesCarryTheTextsExtension) {
  EXPECT_EQ(PieceExt("/d/orders.csv", Compression::kNone), ".csv");
  EXPECT_EQ(PieceExt("/d/orders.csv.gz", Compression::kNone), ".csv");
  EXPECT_EQ(PieceExt("/d/orders.csv.BZ2", Compression::kZstd), ".csv.zst");
  EXPECT_EQ(PieceExt("/dev/stdin", Compression::kGzip), ".gz");
}

}  // namespace
}  // namespace lorvant
