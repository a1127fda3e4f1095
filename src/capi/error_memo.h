// A connection that remembers the message of the database error that ended
// the last call of the library on it, so that an operation which has
// already turned the error into its failure result can still hand the
// message to its caller: an engine's message and the library's own alike.
// It also remembers whether a statement failed on other connections' work
// (a busy error), which the caller may retry.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sql/connection.h"
#include "sql/database_error.h"

namespace kovo::capi {

class ErrorMemoConnection final : public ForwardingConnection {
 public:
  using ForwardingConnection::ForwardingConnection;

  void call_failed(std::string_view message, DatabaseError::Kind kind) override {
    last_error_ = message;
    busy_ = busy_ || kind == DatabaseError::Kind::busy;
    ForwardingConnection::call_failed(message, kind);
  }
  void execute(const std::string& sql) override {
    watch([&] { inner().execute(sql); });
  }
  std::unique_ptr<Cursor> query(const std::string& sql) override {
    std::unique_ptr<Cursor> result;
    watch([&] { result = inner().query(sql); });
    return result;
  }

  // None when no call failed since forget(); a message may be empty.
  const std::optional<std::string>& last_error() const { return last_error_; }
  // Whether a statement since forget() failed with a busy error.
  bool busy() const { return busy_; }
  void forget() {
    last_error_.reset();
    busy_ = false;
  }

 private:
  template <typename Body>
  void watch(Body&& body) {
    try {
      body();
    } catch (const DatabaseError& error) {
      busy_ = busy_ || error.busy();
      throw;
    }
  }

  std::optional<std::string> last_error_;
  bool busy_ = false;
};

}  // namespace kovo::capi
