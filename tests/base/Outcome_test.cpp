/*
 * Checks Outcome: allowed with an empty reason, or refused with a reason text. OrThrow raises a
 * refusal as the exception type it is given. FromErrno builds an Outcome from a system error
 * number, where zero means allowed and any other number keeps that number and the system's text.
 */
#include "base/Outcome.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lorvant {
namespace {

// A test-only Exception type, so the catch below proves OrThrow throws exactly the type named in
// its template argument.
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

TEST(OutcomeTest, ASystemCallsAnswerKeepsItsNumberAndTheSystemsWords) {
  EXPECT_TRUE(Outcome::FromErrno(0));
  const Outcome missing = Outcome::FromErrno(ENOENT);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error_number(), ENOENT);
  EXPECT_EQ(missing.reason(), SystemErrorText(ENOENT));
  // A refusal made from text carries error number 0.
  EXPECT_EQ(Outcome::Refused("No.").error_number(), 0);
}

}  // namespace
}  // namespace lorvant
