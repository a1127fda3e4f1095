// A connection that remembers the message of the database error that ended
// the last call of the library on it, so that an operation which has
// already turned the error into its failure result can still hand the
// message to its caller: an engine's message and the library's own alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sql/connection.h"

namespace kovo::capi {

class ErrorMemoConnection final : public ForwardingConnection {
 public:
  using ForwardingConnection::ForwardingConnection;

  void call_failed(std::string_view message) override {
    last_error_ = message;
    ForwardingConnection::call_failed(message);
  }

  // None when no call failed since forget(); a message may be empty.
  const std::optional<std::string>& last_error() const { return last_error_; }
  void forget() { last_error_.reset(); }

 private:
  std::optional<std::string> last_error_;
};

}  // namespace kovo::capi
