// How many files this process may hold open, raised for the length of a
// run that keeps many open and given back afterwards, so programs started
// later see the limit they always had.
#pragma once

#include <cstdint>

namespace lorvant {

class TOpenFileLimit {
 public:
  // Raises the soft limit of open files towards want (never past the hard
  // limit); nothing when it is already as high.
  explicit TOpenFileLimit(int64_t want);
  // Puts the soft limit back as it was.
  ~TOpenFileLimit();
  TOpenFileLimit(const TOpenFileLimit&) = delete;
  TOpenFileLimit& operator=(const TOpenFileLimit&) = delete;

  // The soft limit in force.
  int64_t Limit() const { return limit_; }

 private:
  int64_t old_ = -1;  // the soft limit to put back; -1 when unchanged
  int64_t limit_ = 1024;
};

}  // namespace lorvant
