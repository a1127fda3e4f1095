#include "call_frame/library_call.h"

#include <algorithm>
#include <cstring>

namespace kovo {
namespace {

// Plain storage only: a thread-local object with a destructor would leave
// a call into the library's code at thread exit, after the host may have
// unloaded it.
thread_local LibraryCall* innermost_call = nullptr;
thread_local FailureKind last_kind = FailureKind::none;
thread_local char last_message[kLastFailureCapacity];
thread_local std::size_t last_length = 0;

}  // namespace

LibraryCall::LibraryCall(const void* connection) noexcept
    : outer_(innermost_call), connection_(connection) {
  innermost_call = this;
}

LibraryCall::~LibraryCall() {
  innermost_call = outer_;
  set_thread_last_failure(failure_.kind, failure_.message);
  if (close_) close_(close_argument_);
}

void LibraryCall::fail(FailureKind kind, std::string_view message) noexcept {
  if (failed() || kind == FailureKind::none) return;
  failure_.kind = kind;
  try {
    failure_.message.assign(message);
  } catch (...) {
    // An exhausted heap: the kind is what matters most.
    failure_.message.clear();
  }
}

LibraryCall* LibraryCall::innermost() noexcept { return innermost_call; }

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

LastFailure thread_last_failure() noexcept { return {last_kind, {last_message, last_length}}; }

void set_thread_last_failure(FailureKind kind, std::string_view message) noexcept {
  last_kind = kind;
  last_length = std::min(message.size(), kLastFailureCapacity - 1);
  std::memcpy(last_message, message.data(), last_length);
  last_message[last_length] = '\0';
}

}  // namespace kovo
