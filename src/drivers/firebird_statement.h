// One DSQL statement of a Firebird connection: allocated, prepared with its
// columns described, run for its first row, dropped with the object.
//
// What each step costs across a network (fbclient 3 on wire protocol 13 and
// later, measured with the latency relay): allocating and dropping travel
// with the next request, asking the statement's type is answered from what
// the prepare brought back, and a select's execute is sent with its first
// fetch. So preparing is one round trip and running one more; a statement
// kept prepared runs again in one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/firebird_api.h"
#include "sql/connection.h"

namespace kovo::firebird {

struct FreeDeleter {
  void operator()(void* p) const;
};
using SqlDaPtr = std::unique_ptr<SqlDa, FreeDeleter>;

class PreparedStatement {
 public:
  // Prepares `sql` in `tr`; `want_row` describes its columns. Refuses a
  // statement that would begin, commit or roll back a transaction. Throws
  // DatabaseError with the engine's message.
  PreparedStatement(const Api& api, Handle& db, Handle& tr, const std::string& sql, bool want_row);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  // Runs the statement for no row.
  void execute(Handle& tr);
  // Runs it and copies out its first row (blobs included); a select's
  // cursor is closed again, so the statement can run once more.
  std::unique_ptr<Cursor> first_row(Handle& db, Handle& tr);

 private:
  int type();

  const Api& api_;
  Handle handle_ = 0;
  int type_ = 0;
  SqlDaPtr out_;
  std::vector<std::vector<char>> buffers_;
  std::vector<std::int16_t> nulls_;
  std::vector<std::string> names_;
};

// Runs a statement that returns no rows in one exchange, with no statement
// handle of its own.
void execute_immediate(const Api& api, Handle& db, Handle& tr, const std::string& sql);

// Whether `sql` may run through execute_immediate with the same meaning as
// prepared: an INSERT, UPDATE, DELETE or MERGE (which can neither end a
// transaction nor hand back a row) without RETURNING.
bool runs_immediately(const std::string& sql);

}  // namespace kovo::firebird
