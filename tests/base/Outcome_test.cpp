#include "base/Outcome.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

class ERefusedHere : public Exception {
 public:
  using Exception::Exception;
};

TEST(OutcomeTest, AllowedOrRefusedWithItsReason) {
  const Outcome allowed;
  EXPECT_TRUE(allowed);
  EXPECT_EQ(allowed.reason(), "");
  EXPECT_NO_THROW(allowed.OrThrow());

  const Outcome refused = Outcome::Refused("The name is empty.");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason(), "The name is empty.");
  try {
    refused.OrThrow<ERefusedHere>();
    ADD_FAILURE() << "a refusal did not throw";
  } catch (const ERefusedHere& e) {
    EXPECT_EQ(e.Message(), "The name is empty.");
  }
}

}  // namespace
}  // namespace lorvant
