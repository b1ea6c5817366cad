#pragma once

#include <mutex>
#include <string>

#include "util/error.h"

namespace medialib::scan {

// Keeps a pass error that repeats with the same message out of the log:
// logged the first time, again when the message changes or after a success.
class RepeatedErrorSuppressor {
 public:
  // Whether to log the outcome of a pass; a success answers false and
  // forgets the last message.
  bool ShouldLogAndUpdate(const util::Status& outcome);

 private:
  std::mutex mu_;
  std::string last_error_;
};

}  // namespace medialib::scan
