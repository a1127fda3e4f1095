// The engines the database suites run on. A parametrised suite takes its
// parameter from test_engine_names() and builds its database with
// TestDatabase; adding an engine to the table in test_engines.cpp runs every
// such suite on it as well.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/connection.h"

namespace kovo::test {

struct TestEngine {
  const char* name;
  // The engine whose SQL and behaviour it shows ("sqlite", "firebird" or
  // "postgresql"): the embedded Firebird engine and a Firebird server are
  // one family.
  const char* family;
  // A target that `kovolink init` can make its database at: a file of
  // `dir` not yet there, or an empty database on a server.
  std::string (*empty_target)(const std::filesystem::path& dir);
  // Creates a new database holding the reference schema inside `dir` and
  // returns the target text that opens it.
  std::string (*create_database)(const std::filesystem::path& dir);
  // Removes one column of a table (the engines spell this differently).
  void (*drop_column)(Connection& connection, std::string_view table, std::string_view column);
  // Gives a column another type, such as "VARCHAR(32)"; SQLite, which
  // keeps any value in any column, needs nothing.
  void (*retype_column)(Connection& connection, std::string_view table, std::string_view column,
                        std::string_view type);
  // Removes the database that `target` opens, where removing the folder of
  // create_database does not (a server's database); null: nothing to do.
  void (*drop_database)(const std::string& target);
  // Throws DatabaseError when the engine cannot run here (no client library
  // for this target, as for Firebird under the 32-bit build; no server
  // named in the environment); null: always.
  void (*probe)();
};

// The servers are the tests' own, started by scripts/servers/with-servers.sh,
// which names them in the environment (test_servers.h): an engine whose
// variable is unset is left out.

// The engines whose client library is present here, by name. An engine left
// out is named once on standard error with the reason.
std::vector<std::string> test_engine_names();
// Those of them that are servers (firebird_server, postgresql).
std::vector<std::string> server_engine_names();
// Throws std::invalid_argument for an unknown name.
const TestEngine& test_engine(std::string_view name);
// The family of the engine `name`.
std::string_view engine_family(std::string_view name);

// For INSTANTIATE_TEST_SUITE_P: names the instance after its engine.
struct EngineName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param;
  }
};

// A place for a database of one engine: its own temporary directory, and
// on a server a database of its own; removed with everything in it when
// the object goes. `with_schema`: the reference schema is created there;
// otherwise the target is empty (TestEngine::empty_target).
class TestTarget {
 public:
  TestTarget(std::string_view engine, bool with_schema);
  ~TestTarget();
  TestTarget(const TestTarget&) = delete;
  TestTarget& operator=(const TestTarget&) = delete;

  const std::string& target() const { return target_; }
  const TestEngine& engine() const { return engine_; }

 private:
  const TestEngine& engine_;
  std::filesystem::path dir_;
  std::string target_;
};

// A fresh database of one engine holding the reference schema, open.
class TestDatabase {
 public:
  explicit TestDatabase(std::string_view engine, const OpenOptions& options = {});

  Connection& connection() { return *connection_; }
  const std::string& target() const { return place_.target(); }
  const TestEngine& engine() const { return place_.engine(); }
  // Another connection to the same database.
  std::unique_ptr<Connection> open_another(const OpenOptions& options = {}) const;

 private:
  TestTarget place_;
  std::unique_ptr<Connection> connection_;  // closed before its place goes
};

}  // namespace kovo::test
