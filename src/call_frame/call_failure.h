// The outcome of the calling thread's last call of the library, as a host
// that cannot see the call's exception asks for it: none, a database error
// (the report was shown and the failure result returned), a busy database
// error (another connection's lock or update: the host may retry), or a
// failure other than a database error. The message lives in a fixed
// per-thread buffer: recording it never allocates.
#pragma once

#include <cstdint>
#include <string_view>

namespace kovo {

enum class CallFailureKind : std::uint32_t { none = 0, database = 1, busy = 2, other = 3 };

// At the start of each call the host makes: nothing failed yet.
void forget_call_failure() noexcept;
// The message is cut to 1023 bytes.
void remember_call_failure(CallFailureKind kind, std::string_view message) noexcept;

CallFailureKind last_call_failure_kind() noexcept;
// Zero-terminated; valid until the thread's next call.
std::string_view last_call_failure_message() noexcept;

}  // namespace kovo
