// The answer of a check whose "no" is an ordinary event its caller answers:
// input refused in a window or on the command line, a task that cannot run
// as written, a system call the kernel refused (a missing entry is often
// no failure at all). A failure is an exception, never an Outcome.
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
  static Outcome Refused(std::string reason) { return Outcome(std::move(reason), 0); }
  // A system call's answer: allowed for 0, else refused with that error
  // number (errno), the reason being the system's text for it.
  static Outcome FromErrno(int error_number) {
    return error_number == 0 ? Outcome() : Outcome(std::string(), error_number);
  }

  // Whether the check allowed it.
  bool ok() const { return !refused_; }
  explicit operator bool() const { return ok(); }
  // Why it was refused; "" when allowed.
  std::string reason() const {
    return error_number_ != 0 ? SystemErrorText(error_number_) : reason_;
  }
  // The system's error number of a refused system call; 0 otherwise.
  int error_number() const { return error_number_; }
  // For a caller that cannot go on without it: throws E(reason()) when
  // refused, so the refusal becomes that caller's failure.
  template <typename E = Exception>
  void OrThrow() const {
    if (refused_) throw E(reason());
  }

 private:
  Outcome(std::string reason, int error_number)
      : refused_(true), reason_(std::move(reason)), error_number_(error_number) {}

  bool refused_ = false;
  std::string reason_;
  int error_number_ = 0;
};

}  // namespace lorvant
