// One call of the library by its caller (an export, a C function), on the
// calling thread, and the failure of that call alone.
//
// Calls nest: an error-report hook may call the library again, and so may a
// routine of the host's own connection while the library runs a statement
// on it. Each call records only its own failure (an operation's frame
// records into the innermost open call), so no nested call can turn an
// outer call's failure into success or its success into failure.
//
// When a call ends, its failure (none after a success) becomes the thread's
// last call failure (call_failure.h), which is kept apart from the record
// of any call still open: the outer call, ending last, has the last word.
#pragma once

#include <string>
#include <string_view>

#include "call_frame/call_failure.h"

namespace kovo {

struct Failure {
  CallFailureKind kind = CallFailureKind::none;
  std::string message;
};

class LibraryCall {
 public:
  // `connection` names the connection the call works on (any pointer the
  // face uses as its handle), or null.
  explicit LibraryCall(const void* connection = nullptr) noexcept;
  // Makes the failure the thread's last, then runs a close that was
  // deferred to the end of this call.
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

  const Failure& failure() const noexcept { return failure_; }
  bool failed() const noexcept { return failure_.kind != CallFailureKind::none; }
  // The first failure of a call is the one it keeps.
  void fail(CallFailureKind kind, std::string_view message) noexcept;

  // The innermost call open on this thread, or null.
  static LibraryCall* innermost() noexcept;

 private:
  friend bool close_after_calls(const void*, void (*)(void*), void*) noexcept;
  friend bool closing(const void*) noexcept;
  friend bool in_call_on(const void*) noexcept;

  LibraryCall* outer_;
  const void* connection_;
  Failure failure_;
  void (*close_)(void*) = nullptr;  // a deferred close, run by the destructor
  void* close_argument_ = nullptr;
};

// A failure of the calling thread's innermost open call; with none open (an
// operation run directly), the thread's last call failure.
void record_failure(CallFailureKind kind, std::string_view message) noexcept;

// Whether a call on `connection` is open on this thread (the caller is
// then running inside it: a hook or a host routine).
bool in_call_on(const void* connection) noexcept;

// Closing a connection while a call on it is open on this thread would pull
// it from under that call. Then `close(argument)` is deferred to the end of
// the outermost such call and true is returned; otherwise false, and the
// caller closes at once. `close` must not throw.
bool close_after_calls(const void* connection, void (*close)(void*), void* argument) noexcept;

// Whether a close of `connection` is waiting for the calls on it to end.
bool closing(const void* connection) noexcept;

}  // namespace kovo
