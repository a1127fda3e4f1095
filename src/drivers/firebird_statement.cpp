#include "drivers/firebird_statement.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "drivers/firebird_values.h"
#include "drivers/row_snapshot.h"
#include "sql/database_error.h"

namespace kovo::firebird {

void FreeDeleter::operator()(void* p) const { std::free(p); }

namespace {

// isc_dsql_prepare and isc_dsql_execute_immediate take a 16-bit length; a
// longer text goes in zero-terminated (length 0).
constexpr std::size_t kLongestCountedStatement = 65535;

unsigned short text_length(const std::string& sql) {
  if (sql.size() <= kLongestCountedStatement) return static_cast<unsigned short>(sql.size());
  if (sql.find('\0') != std::string::npos) {
    throw DatabaseError("Statement text longer than 64 KiB holds a zero byte; Firebird cannot take it");
  }
  return 0;
}

SqlDaPtr allocate_sqlda(int columns) {
  if (columns < 1) columns = 1;
  const std::size_t bytes = sizeof(SqlDa) + static_cast<std::size_t>(columns - 1) * sizeof(SqlVar);
  SqlDaPtr da(static_cast<SqlDa*>(std::calloc(1, bytes)));
  if (!da) throw std::bad_alloc();
  da->version = static_cast<std::int16_t>(kSqlDaVersion);
  da->sqln = static_cast<std::int16_t>(columns);
  return da;
}

std::string read_blob(const Api& api, Handle& db, Handle& tr, const SqlVar& var) {
  Quad id;
  std::memcpy(&id, var.sqldata, sizeof id);
  StatusVector status{};
  Handle blob = 0;
  api.open_blob2(status, &db, &tr, &blob, &id, 0, nullptr);
  check(api, status);

  struct Closer {
    const Api& api;
    Handle& blob;
    ~Closer() {
      StatusVector ignored{};
      if (blob) api.close_blob(ignored, &blob);
    }
  } closer{api, blob};

  std::string text;
  char segment[32768];
  for (;;) {
    unsigned short length = 0;
    const Status got = api.get_segment(status, &blob, &length, sizeof segment, segment);
    if (got == kSegstrEof) break;
    if (got != 0 && got != kSegment) throw DatabaseError(error_text(api, status));
    text.append(segment, length);
  }
  return text;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The first word of `sql` in capitals, after blanks and comments.
std::string first_word(std::string_view sql) {
  std::size_t i = 0;
  for (;;) {
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) ++i;
    if (sql.substr(i, 2) == "--") {
      i = sql.find('\n', i);
      if (i == std::string_view::npos) return {};
    } else if (sql.substr(i, 2) == "/*") {
      i = sql.find("*/", i + 2);
      if (i == std::string_view::npos) return {};
      i += 2;
    } else {
      break;
    }
  }
  std::string word;
  while (i < sql.size() && is_word_char(sql[i])) word += upper(sql[i++]);
  return word;
}

bool mentions_returning(std::string_view sql) {
  constexpr std::string_view kWord = "RETURNING";
  for (std::size_t i = 0; i + kWord.size() <= sql.size(); ++i) {
    std::size_t k = 0;
    while (k < kWord.size() && upper(sql[i + k]) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

}  // namespace

bool runs_immediately(const std::string& sql) {
  const std::string word = first_word(sql);
  const bool plain = word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "MERGE";
  return plain && !mentions_returning(sql);
}

void execute_immediate(const Api& api, Handle& db, Handle& tr, const std::string& sql) {
  const unsigned short length = text_length(sql);
  StatusVector status{};
  api.dsql_execute_immediate(status, &db, &tr, length, sql.c_str(), kDialect, nullptr);
  check(api, status);
}

PreparedStatement::PreparedStatement(const Api& api, Handle& db, Handle& tr, const std::string& sql,
                                     bool want_row)
    : api_(api) {
  const unsigned short length = text_length(sql);
  StatusVector status{};
  api_.dsql_allocate_statement(status, &db, &handle_);
  check(api_, status);
  // Room for the columns of a lookup; a wider result is described again
  // below. A statement run for no row needs none.
  constexpr int kColumnsFirstGuess = 8;
  if (want_row) out_ = allocate_sqlda(kColumnsFirstGuess);
  api_.dsql_prepare(status, &tr, &handle_, length, sql.c_str(), kDialect, out_.get());
  check(api_, status);

  type_ = type();
  if (type_ == kStmtStartTrans || type_ == kStmtCommit || type_ == kStmtRollback) {
    throw DatabaseError("Transactions are begun, committed and rolled back through the connection, not by statements");
  }
  if (!want_row) return;

  if (out_->sqld > out_->sqln) {
    out_ = allocate_sqlda(out_->sqld);
    api_.dsql_describe(status, &handle_, kSqlDaVersion, out_.get());
    check(api_, status);
  }
  const auto count = static_cast<std::size_t>(out_->sqld);
  buffers_.resize(count);
  nulls_.assign(count, 0);
  names_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SqlVar& var = out_->sqlvar[i];
    const bool varying = (var.sqltype & ~1) == kVarying;
    buffers_[i].resize(static_cast<std::size_t>(var.sqllen) + (varying ? 2 : 0) + 1);
    var.sqldata = buffers_[i].data();
    var.sqlind = &nulls_[i];
    names_.emplace_back(var.aliasname, static_cast<std::size_t>(var.aliasname_length));
  }
}

PreparedStatement::~PreparedStatement() {
  if (handle_) {
    StatusVector status{};
    api_.dsql_free_statement(status, &handle_, kDsqlDrop);
  }
}

int PreparedStatement::type() {
  const char items[] = {kInfoSqlStmtType, kInfoEnd};
  char answer[16] = {};
  StatusVector status{};
  api_.dsql_sql_info(status, &handle_, sizeof items, items, sizeof answer, answer);
  check(api_, status);
  const int length = static_cast<unsigned char>(answer[1]) | static_cast<unsigned char>(answer[2]) << 8;
  if (answer[0] != kInfoSqlStmtType || length < 1 || length > 4) {
    throw DatabaseError("Firebird did not report the statement's type");
  }
  int value = 0;
  for (int i = length; i > 0; --i) value = value << 8 | static_cast<unsigned char>(answer[2 + i]);
  return value;
}

void PreparedStatement::execute(Handle& tr) {
  StatusVector status{};
  api_.dsql_execute(status, &tr, &handle_, kSqlDaVersion, nullptr);
  check(api_, status);
}

std::unique_ptr<Cursor> PreparedStatement::first_row(Handle& db, Handle& tr) {
  const std::size_t count = names_.size();
  StatusVector status{};
  bool has_row;
  if (type_ == kStmtSelect || type_ == kStmtSelectForUpdate) {
    api_.dsql_execute(status, &tr, &handle_, kSqlDaVersion, nullptr);
    check(api_, status);
    const Status fetched = api_.dsql_fetch(status, &handle_, kSqlDaVersion, out_.get());
    if (fetched != 0 && fetched != kFetchEnd) check(api_, status);
    has_row = fetched != kFetchEnd;
  } else {
    // EXECUTE PROCEDURE or RETURNING hand back one row, if they have
    // columns; any other statement has neither columns nor rows.
    api_.dsql_execute2(status, &tr, &handle_, kSqlDaVersion, nullptr, count ? out_.get() : nullptr);
    check(api_, status);
    has_row = count > 0;
  }

  std::vector<Value> row;
  if (has_row) {
    row.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const SqlVar& var = out_->sqlvar[i];
      const bool is_null = (var.sqltype & 1) && nulls_[i] < 0;
      if ((var.sqltype & ~1) == kBlob && !is_null) {
        row.push_back(Value::of_text(read_blob(api_, db, tr, var)));
      } else {
        row.push_back(column_value(var));
      }
    }
  }
  if (type_ == kStmtSelect || type_ == kStmtSelectForUpdate) {
    api_.dsql_free_statement(status, &handle_, kDsqlClose);
    check(api_, status);
  }
  return std::make_unique<RowSnapshot>(names_, std::move(row), has_row);
}

}  // namespace kovo::firebird
