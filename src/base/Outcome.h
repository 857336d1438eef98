// The answer of a check whose "no" is an ordinary event its caller answers:
// input refused in a window or on the command line, a task that cannot run
// as written. A failure is an exception, never an Outcome.
#pragma once

#include <string>
#include <utility>

#include "base/Exception.h"

namespace lorvant {

class [[nodiscard]] Outcome {
 public:
  // Allowed.
  Outcome() = default;
  // Refused; reason is a whole sentence shown as it is.
  static Outcome Refused(std::string reason) { return Outcome(std::move(reason)); }

  // Whether the check allowed it.
  bool ok() const { return !refused_; }
  explicit operator bool() const { return ok(); }
  // Why it was refused; "" when allowed.
  const std::string& reason() const { return reason_; }
  // For a caller that cannot go on without it: throws E(reason()) when
  // refused, so the refusal becomes that caller's failure.
  template <typename E = Exception>
  void OrThrow() const {
    if (refused_) throw E(reason_);
  }

 private:
  explicit Outcome(std::string reason) : refused_(true), reason_(std::move(reason)) {}

  bool refused_ = false;
  std::string reason_;
};

}  // namespace lorvant
