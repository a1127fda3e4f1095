#include <stdexcept>
#include <string>

#include "drivers/dynamic_library.h"
#include "drivers/session_rules.h"
#include "raw_engine.h"

namespace kovo::bench {
namespace {

struct PGconn;
struct PGresult;

constexpr int kConnectionOk = 0;
constexpr int kCommandOk = 1;
constexpr int kTuplesOk = 2;

// The settings the library's driver gives its session, so that both sides
// read the same texts the same way; set once, untimed.
const std::string kSessionSettings = session_rules::postgresql_settings_statement();

// libpq written the straightforward way: every statement prepared (as the
// unnamed statement, which the next prepare replaces, so freeing it needs
// no call), executed, its first row read where it lies, its results
// cleared; begin and commit as plain statements.
class RawPostgresql final : public RawEngine {
 public:
  explicit RawPostgresql(const std::string& target) : library_("libpq.so.5") {
    conn_ = connectdb_(target.c_str());
    if (status_(conn_) != kConnectionOk) {
      const std::string message = error_message_(conn_);
      finish_(conn_);
      throw std::runtime_error("postgresql: " + message);
    }
    run(kSessionSettings.c_str());
  }
  ~RawPostgresql() override { finish_(conn_); }

  void begin() override { run("BEGIN ISOLATION LEVEL READ COMMITTED"); }
  void commit() override { run("COMMIT"); }
  void rollback() override { run("ROLLBACK"); }
  void execute(const std::string& sql) override { prepared(sql, false); }
  void query(const std::string& sql) override { prepared(sql, true); }

 private:
  void run(const char* sql) { check(exec_(conn_, sql)); }

  void prepared(const std::string& sql, bool read_row) {
    check(prepare_(conn_, "", sql.c_str(), 0, nullptr));
    PGresult* result = exec_prepared_(conn_, "", 0, nullptr, nullptr, nullptr, 0);
    if (read_row && result_status_(result) == kTuplesOk && ntuples_(result) > 0) {
      for (int i = 0; i < nfields_(result); ++i) getvalue_(result, 0, i);
    }
    check(result);
  }

  void check(PGresult* result) {
    const int status = result_status_(result);
    clear_(result);
    if (status != kCommandOk && status != kTuplesOk) {
      throw std::runtime_error(std::string("postgresql: ") + error_message_(conn_));
    }
  }

  DynamicLibrary library_;
  PGconn* (*connectdb_)(const char*) = library_.function("PQconnectdb");
  int (*status_)(const PGconn*) = library_.function("PQstatus");
  const char* (*error_message_)(const PGconn*) = library_.function("PQerrorMessage");
  void (*finish_)(PGconn*) = library_.function("PQfinish");
  PGresult* (*exec_)(PGconn*, const char*) = library_.function("PQexec");
  PGresult* (*prepare_)(PGconn*, const char*, const char*, int, const unsigned*) = library_.function("PQprepare");
  PGresult* (*exec_prepared_)(PGconn*, const char*, int, const char* const*, const int*, const int*, int) =
      library_.function("PQexecPrepared");
  int (*result_status_)(const PGresult*) = library_.function("PQresultStatus");
  void (*clear_)(PGresult*) = library_.function("PQclear");
  int (*ntuples_)(const PGresult*) = library_.function("PQntuples");
  int (*nfields_)(const PGresult*) = library_.function("PQnfields");
  char* (*getvalue_)(const PGresult*, int, int) = library_.function("PQgetvalue");
  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<RawEngine> raw_postgresql(const std::string& target) {
  return std::make_unique<RawPostgresql>(target);
}

}  // namespace kovo::bench
