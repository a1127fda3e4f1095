// A connection that writes every statement it passes on, exactly as sent,
// to a trace file, one JSON object per line, once it has run:
//   {"op":"open","sql":"...","ok":true,"us":N}     a query (the runner opens
//                                                  a result); false when the
//                                                  engine refused it; N its
//                                                  time in microseconds
//   {"op":"execute","sql":"...","ok":true,"us":N}  a statement that returns
//                                                  no rows
//   {"op":"error","message":"..."} the database error that ended a call of
//                                  the library (an engine's or the
//                                  library's own), or that the host's
//                                  begin, commit or rollback raised
//   {"op":"call","call":"incluir_notas","ok":true} a call of the library
//                                  ended; when it failed, "ok":false and
//                                  "kind": "database", "busy" (others' locks
//                                  or updates) or "lost" (the connection)
// Texts are the library's Windows-1252 bytes written as UTF-8 JSON (CR LF
// kept, as \r\n). It also remembers the last error's message, so that a
// caller can say why an operation returned its failure result.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "sql/connection.h"
#include "trace/trace_sink.h"

namespace kovo {

// A UTF-8 text as a JSON string, quoted and escaped.
std::string json_quoted(std::string_view utf8);
// The JSON string literal (with its quotes) of Windows-1252 bytes.
std::string json_string(std::string_view windows1252);

class TracingConnection : public ForwardingConnection {
 public:
  // `trace` may be null: then only the last error is kept. The file stays
  // the caller's; each line is flushed as it is written, and a line that
  // cannot be written throws OutputError.
  TracingConnection(Connection& inner, std::FILE* trace);
  // The same lines into `sink`, which keeps what it cannot write to itself.
  TracingConnection(Connection& inner, TraceSink& sink);

  void execute(const std::string& sql) override;
  std::unique_ptr<Cursor> query(const std::string& sql) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  void call_failed(std::string_view message, DatabaseError::Kind kind) override;
  void call_ended(std::string_view call, bool failed, DatabaseError::Kind kind) override;

  const std::string& last_error() const { return last_error_; }
  // Whether that error came from other connections' work (a lock, a
  // conflicting update): the document is worth another try.
  bool last_error_busy() const { return last_error_busy_; }
  // Whether an error since forget_error() said the connection is gone.
  bool connection_lost() const { return lost_; }
  void forget_error() {
    last_error_.clear();
    last_error_busy_ = false;
    lost_ = false;
  }

 private:
  void write(std::string_view op, std::string_view key, std::string_view text, std::string_view more = {});
  template <typename Body>
  auto statement(std::string_view op, const std::string& sql, Body&& body) -> decltype(body());
  void failed(std::string_view message);
  template <typename Body>
  auto watch(Body&& body) -> decltype(body());
  template <typename Body>
  auto note_busy(Body&& body) -> decltype(body());

  std::FILE* trace_ = nullptr;
  TraceSink* sink_ = nullptr;
  std::string last_error_;
  bool last_error_busy_ = false;
  bool lost_ = false;
};

}  // namespace kovo
