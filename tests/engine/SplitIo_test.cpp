/*
 * Checks ChooseSplitIo case by case: each TSourceFacts, read in the order its label names the
 * facts, must give the four TSplitIo choices listed beside it. The table shows the rules the
 * choice keeps. Kernel copies happen only for a source that reports a size, is in memory and on a
 * file server, has positioned reads, and has nothing compressed. A source read from storage always
 * gets early write-back and the farther read-ahead. Pages are dropped behind only when the size is
 * larger than the memory reported.
 */
#include "engine/SplitIo.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

// Sizes in the table are multiples of this, so 8 * kGiB + 1 is the smallest size over an 8 GiB
// memory, and it already turns on dropping behind.
constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int kNear = TSplitIo::kPiecesAhead;
constexpr int kFar = TSplitIo::kPiecesAheadFromStorage;

TEST(SplitIoTest, ChoiceFollowsTheSourceAndTheMemory) {
  struct Case {
    const char* what;
    TSourceFacts source;
    TSplitIo io;
  } cases[] = {
      {"in memory, on a file server",
       {kGiB, true, 8 * kGiB, true, false, false, true},
       {true, false, false, kNear}},
      {"in memory, on a file server, larger than the memory left",
       {16 * kGiB, true, 8 * kGiB, true, false, false, true},
       {true, false, false, kNear}},
      {"in memory, copies through this machine",
       {kGiB, true, 8 * kGiB, true},
       {false, false, false, kNear}},
      {"in memory, on a file server, compressed",
       {kGiB, true, 8 * kGiB, true, true, false, true},
       {false, false, false, kNear}},
      {"from storage, on a file server",
       {kGiB, false, 8 * kGiB, true, false, false, true},
       {false, false, true, kFar}},
      {"in memory, no positioned reads",
       {kGiB, true, 8 * kGiB, false},
       {false, false, false, kNear}},
      {"in memory, no size reported", {0, true, 8 * kGiB, true}, {false, false, false, kNear}},
      {"from storage, fits", {kGiB, false, 8 * kGiB, true}, {false, false, true, kFar}},
      {"from storage, as large as the memory",
       {8 * kGiB, false, 8 * kGiB, true},
       {false, false, true, kFar}},
      {"from storage, a byte too large",
       {8 * kGiB + 1, false, 8 * kGiB, true},
       {false, true, true, kFar}},
      {"from storage, far too large",
       {16 * kGiB, false, 8 * kGiB, false},
       {false, true, true, kFar}},
      {"from storage, memory unknown",
       {16 * kGiB, false, INT64_MAX, true},
       {false, false, true, kFar}},
      {"from storage, no size reported", {0, false, 0, false}, {false, false, true, kFar}},
      {"in memory, compressed", {kGiB, true, 8 * kGiB, true, true}, {false, false, false, kNear}},
      {"in memory, pieces compressed",
       {kGiB, true, 8 * kGiB, true, false, true},
       {false, false, false, kNear}},
      {"from storage, compressed, far too large",
       {16 * kGiB, false, 8 * kGiB, false, true, true},
       {false, true, true, kFar}},
  };
  // Each of the four fields is compared on its own, with the label printed, so a failure names
  // both the case and the choice that differs.
  for (const Case& c : cases) {
    const TSplitIo io = ChooseSplitIo(c.source);
    EXPECT_EQ(io.kernel_copies, c.io.kernel_copies) << c.what;
    EXPECT_EQ(io.drop_behind, c.io.drop_behind) << c.what;
    EXPECT_EQ(io.write_back_early, c.io.write_back_early) << c.what;
    EXPECT_EQ(io.pieces_ahead, c.io.pieces_ahead) << c.what;
  }
}

}  // namespace
}  // namespace lorvant
