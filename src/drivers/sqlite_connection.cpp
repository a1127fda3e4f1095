#include "drivers/sqlite_connection.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "conversions/windows1252.h"
#include "drivers/drivers.h"
#include "drivers/row_snapshot.h"
#include "sql/database_error.h"

namespace kovo {

// A prepared statement, finished when it goes out of scope.
class SqliteConnection::Statement {
 public:
  Statement(const sqlite::Api& api, sqlite::Stmt* stmt) : api_(api), stmt_(stmt) {}
  Statement(Statement&& other) noexcept : api_(other.api_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    if (stmt_) api_.finalize(stmt_);
  }
  sqlite::Stmt* get() const { return stmt_; }
  sqlite::Stmt* release() { return std::exchange(stmt_, nullptr); }

 private:
  const sqlite::Api& api_;
  sqlite::Stmt* stmt_;
};

SqliteConnection::SqliteConnection(std::string path, const OpenOptions& options)
    : api_(sqlite::load_api()),
      path_(std::move(path)),
      create_missing_(options.create_missing),
      busy_timeout_ms_(options.lock_wait_ms.value_or(kBusyTimeoutMs)) {
  if (options.open_now) open();
}

SqliteConnection::SqliteConnection(std::string path, bool open_now)
    : SqliteConnection(std::move(path), [&] {
        OpenOptions options;
        options.open_now = open_now;
        return options;
      }()) {}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::open() {
  if (db_) return;
  sqlite::Db* db = nullptr;
  const int flags = sqlite::kOpenReadWrite | (create_missing_ ? sqlite::kOpenCreate : 0);
  const int rc = api_->open_v2(path_.c_str(), &db, flags, nullptr);
  if (rc != sqlite::kOk) {
    std::string reason = db ? api_->errmsg(db) : api_->errstr(rc);
    api_->close_v2(db);
    throw DatabaseError(windows1252_from_any("Cannot open SQLite database '" + path_ + "': " + reason));
  }
  api_->busy_timeout(db, busy_timeout_ms_);
  db_ = db;
}

void SqliteConnection::set_busy_timeout(int milliseconds) {
  busy_timeout_ms_ = milliseconds;
  if (db_) api_->busy_timeout(db_, milliseconds);
}

void SqliteConnection::close() {
  forget_kept();
  // An open transaction is rolled back by the engine.
  if (db_) api_->close_v2(std::exchange(db_, nullptr));
}

void SqliteConnection::forget_kept() {
  for (const Kept& kept : kept_) api_->finalize(kept.stmt);
  kept_.clear();
}

void SqliteConnection::fail() const {
  // SQLite's messages are UTF-8, a file name's bytes within them as they are.
  throw DatabaseError(windows1252_from_any(api_->errmsg(db_)), sqlite::kind_of_code(api_->errcode(db_)));
}

namespace {

// Texts of the same length are mostly lookups of the same shape, which
// differ in the value at their end: that is compared first.
bool same_text(const std::string& a, const std::string& b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size >= 8) {
    std::uint64_t tail_a;
    std::uint64_t tail_b;
    std::memcpy(&tail_a, a.data() + size - 8, 8);
    std::memcpy(&tail_b, b.data() + size - 8, 8);
    if (tail_a != tail_b) return false;
  }
  return a == b;
}

}  // namespace

SqliteConnection::Statement SqliteConnection::prepare(const std::string& sql) {
  open();
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) throw DatabaseError("Statement too long");
  // The engine reads a statement only up to a zero byte, which can stand
  // only inside a quoted text: refuse it rather than send half a value.
  if (sql.find('\0') != std::string::npos) throw DatabaseError("A statement cannot hold a zero byte");
  const char* const end = sql.data() + sql.size();
  const char* tail = nullptr;
  sqlite::Stmt* raw = nullptr;
  if (api_->prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != sqlite::kOk) fail();
  Statement statement(*api_, raw);
  if (!statement.get()) throw DatabaseError("No statement to run");
  // The engine compiles one statement and hands back the rest; anything but
  // blanks and comments there would silently never run.
  while (tail && tail < end) {
    sqlite::Stmt* extra_raw = nullptr;
    const char* next = nullptr;
    if (api_->prepare_v2(db_, tail, static_cast<int>(end - tail), &extra_raw, &next) != sqlite::kOk) fail();
    Statement extra(*api_, extra_raw);
    if (extra.get()) throw DatabaseError("Only one statement can run at a time");
    if (next == tail) break;
    tail = next;
  }
  return statement;
}

void SqliteConnection::execute(const std::string& sql) {
  Statement statement = prepare(sql);
  int rc;
  while ((rc = api_->step(statement.get())) == sqlite::kRow) {
  }
  if (rc != sqlite::kDone) fail();
}

std::unique_ptr<Cursor> SqliteConnection::query(const std::string& sql) {
  if (in_transaction()) return kept_query(sql);
  Statement statement = prepare(sql);
  return first_row(statement.get());
}

std::unique_ptr<Cursor> SqliteConnection::kept_query(const std::string& sql) {
  auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return same_text(kept.text, sql); });
  if (found == kept_.end()) {
    Statement statement = prepare(sql);
    if (kept_.size() == kKeptStatements) {
      api_->finalize(kept_.front().stmt);
      kept_.erase(kept_.begin());
    }
    kept_.push_back({sql, nullptr});
    found = kept_.end() - 1;
    found->stmt = statement.release();
  }
  sqlite::Stmt* stmt = found->stmt;
  try {
    std::unique_ptr<Cursor> row = first_row(stmt);
    api_->reset(stmt);  // its read ends here, as a finished statement's would
    return row;
  } catch (const DatabaseError&) {
    // A statement that failed is prepared afresh the next time.
    api_->finalize(stmt);
    kept_.erase(found);
    throw;
  }
}

std::unique_ptr<Cursor> SqliteConnection::first_row(sqlite::Stmt* stmt) {
  const int rc = api_->step(stmt);
  if (rc != sqlite::kRow && rc != sqlite::kDone) fail();
  const bool has_row = rc == sqlite::kRow;

  // Each column is read once; its name and text stay the engine's until the
  // statement steps again, long enough to size the snapshot and copy them.
  struct Read {  // left unset until read
    const char* name;
    std::size_t name_size;
    RowSnapshot::Cell cell;
  };
  constexpr int kOnStack = 16;
  const int count = api_->column_count(stmt);
  Read on_stack[kOnStack];
  std::vector<Read> on_heap;
  Read* reads = on_stack;
  if (count > kOnStack) {
    on_heap.resize(static_cast<std::size_t>(count));
    reads = on_heap.data();
  }
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    Read& read = reads[i];
    read.cell = {};
    const char* name = api_->column_name(stmt, i);
    read.name = name ? name : "";
    read.name_size = std::strlen(read.name);
    bytes += read.name_size;
    if (!has_row) continue;
    RowSnapshot::Cell& cell = read.cell;
    switch (api_->column_type(stmt, i)) {
      case sqlite::kInteger:
        cell.kind = Value::Kind::Integer;
        cell.integer = api_->column_int64(stmt, i);
        break;
      case sqlite::kFloat:
        cell.kind = Value::Kind::Float;
        cell.real = api_->column_double(stmt, i);
        break;
      case sqlite::kNull:
        break;
      default: {  // text and blob: the stored bytes, counted, never re-encoded
        cell.kind = Value::Kind::Text;
        const unsigned char* text = api_->column_text(stmt, i);
        const int size = api_->column_bytes(stmt, i);
        if (text && size > 0) {
          cell.text = reinterpret_cast<const char*>(text);
          cell.text_size = static_cast<std::size_t>(size);
        }
        bytes += cell.text_size;
        break;
      }
    }
  }
  auto snapshot = std::make_unique<RowSnapshot>(count, bytes, has_row);
  for (int i = 0; i < count; ++i) snapshot->add({reads[i].name, reads[i].name_size}, reads[i].cell);
  return snapshot;
}

void SqliteConnection::begin() { execute("BEGIN IMMEDIATE"); }
void SqliteConnection::commit() {
  forget_kept();
  execute("COMMIT");
}

void SqliteConnection::rollback() {
  forget_kept();
  execute("ROLLBACK");
}

bool SqliteConnection::in_transaction() const { return db_ && api_->get_autocommit(db_) == 0; }

std::unique_ptr<Connection> open_sqlite(std::string_view location, const OpenOptions& options) {
  // An empty name would give a private temporary database whose rows vanish
  // on close: refuse it rather than lose data quietly.
  if (location.empty()) throw DatabaseError("SQLite target names no database file");
  return std::make_unique<SqliteConnection>(std::string(location), options);
}

}  // namespace kovo
