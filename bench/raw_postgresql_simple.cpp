#include <stdexcept>
#include <string>

#include "drivers/postgresql_api.h"
#include "drivers/postgresql_connection.h"
#include "drivers/session_rules.h"
#include "raw_engine.h"

namespace kovo::bench {
namespace {

using namespace postgresql;

// libpq with the same protocol as the library's driver: each statement one
// PQexec (the simple query protocol, one round trip), a query's first row
// read where libpq keeps it. The session gets the driver's settings, so
// that both sides have the server do the same work.
class RawPostgresqlSimple final : public RawEngine {
 public:
  explicit RawPostgresqlSimple(const std::string& target) : api_(load_api()), conn_(api_->connectdb(target.c_str())) {
    if (!conn_ || api_->status(conn_) != kConnectionOk) {
      const std::string reason = conn_ ? api_->error_message(conn_) : "out of memory";
      if (conn_) api_->finish(conn_);
      throw std::runtime_error("postgresql: " + reason);
    }
    execute(session_rules::postgresql_settings_statement());
  }
  ~RawPostgresqlSimple() override { api_->finish(conn_); }

  void begin() override { execute("BEGIN ISOLATION LEVEL READ COMMITTED"); }
  void commit() override { execute("COMMIT"); }
  void rollback() override { execute("ROLLBACK"); }

  void execute(const std::string& sql) override { api_->clear(run(sql)); }

  void query(const std::string& sql) override {
    Result* result = run(sql);
    if (api_->ntuples(result) > 0) {
      for (int i = 0, n = api_->nfields(result); i < n; ++i) {
        if (!api_->getisnull(result, 0, i)) static_cast<void>(api_->getvalue(result, 0, i));
      }
    }
    api_->clear(result);
  }

 private:
  Result* run(const std::string& sql) {
    Result* result = api_->exec(conn_, sql.c_str());
    const int status = result ? api_->result_status(result) : -1;
    if (status != kCommandOk && status != kTuplesOk) {
      const std::string message = api_->error_message(conn_);
      if (result) api_->clear(result);
      throw std::runtime_error("postgresql: " + message);
    }
    return result;
  }

  std::shared_ptr<const Api> api_;
  Conn* conn_;
};

}  // namespace

std::unique_ptr<RawEngine> raw_postgresql_simple(const std::string& target) {
  return std::make_unique<RawPostgresqlSimple>(target);
}

}  // namespace kovo::bench
