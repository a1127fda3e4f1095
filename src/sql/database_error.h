// The one failure that the operations' call frame catches: anything the
// database, its driver or the statement runner refuses.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kovo {

class DatabaseError : public std::runtime_error {
 public:
  // What the caller can do about the error.
  enum class Kind {
    other,
    // Another connection's lock, a concurrent update or a deadlock: the
    // transaction failed only because of others' work at the same moment.
    // Rolled back and run again whole, it may succeed.
    busy,
    // The connection to the database is gone (the server stopped, the
    // network failed): nothing more can run on it.
    lost,
  };

  explicit DatabaseError(const std::string& message, Kind kind = Kind::other)
      : std::runtime_error(message), kind_(kind) {}

  Kind kind() const { return kind_; }
  bool busy() const { return kind_ == Kind::busy; }
  bool lost() const { return kind_ == Kind::lost; }

 private:
  Kind kind_;
};

// For drivers that report errors by SQLSTATE: serialization failure
// (40001), deadlock (40P01) and lock not available (55P03) are busy.
// Connection exceptions (class 08) and a server shutting down (57P01 to
// 57P03) are a lost connection.
inline DatabaseError::Kind kind_of_sqlstate(std::string_view sqlstate) {
  if (sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "55P03") return DatabaseError::Kind::busy;
  if (sqlstate.starts_with("08") || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03") {
    return DatabaseError::Kind::lost;
  }
  return DatabaseError::Kind::other;
}

}  // namespace kovo
