#include "call_frame/library_call.h"

namespace kovo {
namespace {

// Plain storage only: a thread-local object with a destructor would leave
// a call into the library's code at thread exit, after the host may have
// unloaded it.
thread_local LibraryCall* innermost_call = nullptr;

}  // namespace

LibraryCall::LibraryCall(const void* connection) noexcept
    : outer_(innermost_call), connection_(connection) {
  innermost_call = this;
}

LibraryCall::~LibraryCall() {
  innermost_call = outer_;
  if (failed()) {
    remember_call_failure(failure_.kind, failure_.message);
  } else {
    forget_call_failure();
  }
  if (close_) close_(close_argument_);
}

void LibraryCall::fail(CallFailureKind kind, std::string_view message) noexcept {
  if (failed() || kind == CallFailureKind::none) return;
  failure_.kind = kind;
  try {
    failure_.message.assign(message);
  } catch (...) {
    // An exhausted heap: the kind is what matters most.
    failure_.message.clear();
  }
}

LibraryCall* LibraryCall::innermost() noexcept { return innermost_call; }

void record_failure(CallFailureKind kind, std::string_view message) noexcept {
  if (innermost_call) {
    innermost_call->fail(kind, message);
  } else {
    remember_call_failure(kind, message);
  }
}

bool in_call_on(const void* connection) noexcept {
  if (connection == nullptr) return false;
  for (const LibraryCall* call = innermost_call; call; call = call->outer_) {
    if (call->connection_ == connection) return true;
  }
  return false;
}

bool close_after_calls(const void* connection, void (*close)(void*), void* argument) noexcept {
  if (connection == nullptr) return false;
  LibraryCall* outermost = nullptr;
  for (LibraryCall* call = innermost_call; call; call = call->outer_) {
    if (call->connection_ == connection) outermost = call;
  }
  if (outermost == nullptr) return false;
  // A second close of the same connection changes nothing.
  if (outermost->close_ == nullptr) {
    outermost->close_ = close;
    outermost->close_argument_ = argument;
  }
  return true;
}

bool closing(const void* connection) noexcept {
  if (connection == nullptr) return false;
  for (const LibraryCall* call = innermost_call; call; call = call->outer_) {
    if (call->connection_ == connection && call->close_) return true;
  }
  return false;
}

}  // namespace kovo
