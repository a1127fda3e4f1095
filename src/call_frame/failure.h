// What a failed call of the library tells its caller: the kind of failure,
// which decides what the caller can do about it, and the message.
#pragma once

#include <string>

namespace kovo {

enum class FailureKind : int {
  none = 0,      // the call succeeded
  database = 1,  // a database error (reported, turned into the failure result)
  busy = 2,      // a database error caused by other connections' work: worth another try
  other = 3,     // anything else: a refused argument, no memory, a library fault
};

struct Failure {
  FailureKind kind = FailureKind::none;
  std::string message;
};

}  // namespace kovo
