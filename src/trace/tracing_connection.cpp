#include "trace/tracing_connection.h"

#include <chrono>
#include <type_traits>

#include "trace/output_error.h"
#include "conversions/windows1252.h"
#include "sql/database_error.h"

namespace kovo {

std::string json_quoted(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string json_string(std::string_view windows1252) { return json_quoted(windows1252_to_utf8(windows1252)); }

TracingConnection::TracingConnection(Connection& inner, std::FILE* trace)
    : ForwardingConnection(inner), trace_(trace) {}

TracingConnection::TracingConnection(Connection& inner, TraceSink& sink) : ForwardingConnection(inner), sink_(&sink) {}

void TracingConnection::write(std::string_view op, std::string_view key, std::string_view text,
                              std::string_view more) {
  if (trace_ == nullptr && sink_ == nullptr) return;
  std::string line = "{\"op\":\"";
  line += op;
  line += "\",\"";
  line += key;
  line += "\":";
  line += json_string(text);
  line += more;
  line += "}\n";
  if (sink_ != nullptr) {
    sink_->write(line);
  } else {
    write_out(trace_, line, "the trace file");
  }
}

void TracingConnection::failed(std::string_view message) {
  last_error_ = message;
  write("error", "message", last_error_);
}

template <typename Body>
auto TracingConnection::note_busy(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const DatabaseError& error) {
    last_error_busy_ = last_error_busy_ || error.busy();
    lost_ = lost_ || error.lost();
    throw;
  }
}

template <typename Body>
auto TracingConnection::watch(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const DatabaseError& error) {
    last_error_busy_ = last_error_busy_ || error.busy();
    lost_ = lost_ || error.lost();
    failed(error.what());
    throw;
  }
}

// A statement's line tells whether the engine took it and how long it
// took; its error reaches the trace through call_failed, with every error
// that ends a call: the library's own ones raise no statement error. Only
// whether it was busy is noted here.
template <typename Body>
auto TracingConnection::statement(std::string_view op, const std::string& sql, Body&& body) -> decltype(body()) {
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = [&](bool ok) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return std::string(ok ? ",\"ok\":true" : ",\"ok\":false") + ",\"us\":" + std::to_string(us.count());
  };
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      note_busy(body);
      write(op, "sql", sql, outcome(true));
    } else {
      auto result = note_busy(body);
      write(op, "sql", sql, outcome(true));
      return result;
    }
  } catch (const DatabaseError&) {
    write(op, "sql", sql, outcome(false));
    throw;
  }
}

void TracingConnection::execute(const std::string& sql) {
  statement("execute", sql, [&] { inner().execute(sql); });
}

std::unique_ptr<Cursor> TracingConnection::query(const std::string& sql) {
  return statement("open", sql, [&] { return inner().query(sql); });
}

void TracingConnection::call_ended(std::string_view call, bool failed, DatabaseError::Kind kind) {
  std::string more;
  if (failed) {
    more = ",\"ok\":false,\"kind\":\"";
    more += kind == DatabaseError::Kind::busy ? "busy" : kind == DatabaseError::Kind::lost ? "lost" : "database";
    more += '"';
  } else {
    more = ",\"ok\":true";
  }
  write("call", "call", call, more);
  ForwardingConnection::call_ended(call, failed, kind);
}

void TracingConnection::call_failed(std::string_view message, DatabaseError::Kind kind) {
  last_error_busy_ = last_error_busy_ || kind == DatabaseError::Kind::busy;
  failed(message);
  ForwardingConnection::call_failed(message, kind);
}

// Transaction control is the tool's, not a statement of the library: it is
// not traced, but its errors are.
void TracingConnection::begin() {
  watch([&] { inner().begin(); });
}
void TracingConnection::commit() {
  watch([&] { inner().commit(); });
}
void TracingConnection::rollback() {
  watch([&] { inner().rollback(); });
}

}  // namespace kovo
