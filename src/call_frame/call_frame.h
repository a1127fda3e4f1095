// The frame every database operation runs in: only DatabaseError is caught;
// the runners the call still holds are freed (by unwinding) before the
// report is shown; the failure is recorded with its kind in the caller's
// open library call (before the report: a hook that calls the library again
// opens a call of its own) and the connection is told the message (so that
// every face of the library hands on the same text, whoever raised it); the
// failure result is returned. Everything else passes to the caller untouched.
#pragma once

#include <string_view>
#include <utility>

#include "call_frame/error_report.h"
#include "call_frame/library_call.h"
#include "sql/connection.h"
#include "sql/database_error.h"

namespace kovo {

// `connection` is the call's connection, which may be null. A named call
// (`call`, the operation's name) is told to the connection when it ends,
// with its outcome.
template <typename Result, typename Body>
Result run_named_call_frame(std::string_view call, std::string_view tag, Result failure, Connection* connection,
                            Body&& body) {
  std::string message;
  DatabaseError::Kind kind = DatabaseError::Kind::other;
  try {
    Result result = std::forward<Body>(body)();
    if (connection && !call.empty()) connection->call_ended(call, false, kind);
    return result;
  } catch (const DatabaseError& error) {
    // The body's runners are gone by now: they live in its scope.
    message = error.what();
    kind = error.kind();
  }
  record_failure(kind == DatabaseError::Kind::busy ? CallFailureKind::busy : CallFailureKind::database,
                 message);
  if (connection) {
    connection->call_failed(message, kind);
    if (!call.empty()) connection->call_ended(call, true, kind);
  }
  show_error_report(compose_error_report(tag, message));
  return failure;
}

template <typename Result, typename Body>
Result run_in_call_frame(std::string_view tag, Result failure, Connection* connection, Body&& body) {
  return run_named_call_frame({}, tag, failure, connection, std::forward<Body>(body));
}

}  // namespace kovo
