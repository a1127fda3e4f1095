#include "call_frame/call_failure.h"

#include <algorithm>
#include <cstring>

namespace kovo {
namespace {

constexpr std::size_t kCapacity = 1024;

// Constant-initialised and trivially destroyed: nothing runs at load or
// thread exit.
thread_local CallFailureKind last_kind = CallFailureKind::none;
thread_local std::size_t last_length = 0;
thread_local char last_message[kCapacity];

}  // namespace

void forget_call_failure() noexcept {
  last_kind = CallFailureKind::none;
  last_length = 0;
  last_message[0] = '\0';
}

void remember_call_failure(CallFailureKind kind, std::string_view message) noexcept {
  last_length = std::min(message.size(), kCapacity - 1);
  std::memcpy(last_message, message.data(), last_length);
  last_message[last_length] = '\0';
  last_kind = kind;
}

CallFailureKind last_call_failure_kind() noexcept { return last_kind; }

std::string_view last_call_failure_message() noexcept { return {last_message, last_length}; }

}  // namespace kovo
