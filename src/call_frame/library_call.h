// One call of the library by its caller (an export, a C function), on the
// calling thread, and the failure of that call alone.
//
// Calls nest: an error-report hook may call the library again, and so may a
// routine of the host's own connection while the library runs a statement
// on it. Each call records only its own failure (an operation's frame
// records into the innermost open call), so no nested call can turn an
// outer call's failure into success or its success into failure.
//
// When a call ends, its failure (kind none after a success) becomes the
// thread's last failure, separate from the record of any call still open.
#pragma once

#include <cstddef>
#include <string_view>

#include "call_frame/failure.h"

namespace kovo {

class LibraryCall {
 public:
  // `connection` names the connection the call works on (any pointer the
  // face uses as its handle), or null.
  explicit LibraryCall(const void* connection = nullptr) noexcept;
  // Publishes the failure as the thread's last, then runs a close that was
  // deferred to the end of this call.
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

  const Failure& failure() const noexcept { return failure_; }
  bool failed() const noexcept { return failure_.kind != FailureKind::none; }
  // The first failure of a call is the one it keeps.
  void fail(FailureKind kind, std::string_view message) noexcept;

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

// The failure of the last call of the library that ended on this thread;
// its message is cut to kLastFailureCapacity - 1 bytes and stays valid until
// the next call on the thread ends.
inline constexpr std::size_t kLastFailureCapacity = 8192;
struct LastFailure {
  FailureKind kind = FailureKind::none;
  std::string_view message;
};
LastFailure thread_last_failure() noexcept;
// Sets it directly, for a failure that leaves a call after its record is
// gone (the Windows boundary raises the host's exception only once every
// object of the call has been destroyed).
void set_thread_last_failure(FailureKind kind, std::string_view message) noexcept;

}  // namespace kovo
