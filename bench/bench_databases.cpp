#include "bench_databases.h"

#include <stdlib.h>


#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include "drivers/firebird_api.h"
#include "drivers/firebird_database.h"
#include "drivers/postgresql_api.h"
#include "drivers/sqlite_api.h"
#include "invoice_fixture.h"
#include "sql/database_error.h"
#include "sql/schema_loader.h"
#include "test_servers.h"

namespace kovo::bench {

std::string schema_text(Engine engine) {
  return schema_file(is_firebird(engine)               ? "firebird.sql"
                     : engine == Engine::Postgresql ? "postgresql.sql"
                                                    : "sqlite.sql");
}

std::string schema_file(const char* name) {
  const auto path = std::filesystem::path(KOVO_SOURCE_DIR) / "schema" / name;
  std::ifstream file(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (text.empty()) throw std::runtime_error("cannot read " + path.string());
  return text;
}

namespace {

std::filesystem::path file_of(Engine engine, const ScratchDir& dir, const char* side) {
  return dir.path() / (std::string(side) + (is_firebird(engine) ? ".fdb" : ".db"));
}

// The Firebird target of a file of `dir`: the embedded engine's, or the
// test server's.
std::string firebird_target(Engine engine, const ScratchDir& dir, const char* side) {
  const auto file = file_of(engine, dir, side);
  return engine == Engine::FirebirdServer ? test::firebird_server_target(file) : "firebird:" + file.string();
}

// Firebird databases are made by the library's creation routine either way:
// creating one takes parameters the engine's interface spreads over many
// calls, and it is setup, not measured.
void new_firebird(Engine engine, const std::string& target) {
  create_firebird_database(target, schema_text(engine), {.forced_writes = is_durable(engine)});
}

constexpr const char* kNoSync = "PRAGMA synchronous = OFF";

struct Shared {
  std::unique_ptr<ScratchDir> dir;
  std::unique_ptr<Connection> library;
  std::unique_ptr<RawEngine> raw;
};

std::map<Engine, Shared>& shared() {
  static std::map<Engine, Shared> databases;
  return databases;
}

Shared& shared_for(Engine engine) {
  Shared& s = shared()[engine];
  if (!s.dir) s.dir = std::make_unique<ScratchDir>();
  return s;
}

}  // namespace

Connection& shared_library_database(Engine engine) {
  Shared& s = shared_for(engine);
  if (!s.library) s.library = library_database(engine, *s.dir);
  return *s.library;
}

RawEngine& shared_raw_database(Engine engine) {
  Shared& s = shared_for(engine);
  if (!s.raw) s.raw = raw_database(engine, *s.dir);
  return *s.raw;
}

void release_shared_databases() {
  for (auto& [engine, s] : shared()) {
    s.library.reset();
    s.raw.reset();
    s.dir.reset();
  }
  shared().clear();
}

const char* engine_name(Engine engine) {
  switch (engine) {
    case Engine::SqliteMemory:
      return "sqlite_memory";
    case Engine::SqliteFile:
      return "sqlite_file";
    case Engine::SqliteFileSynced:
      return "sqlite_file_synced";
    case Engine::Firebird:
      return "firebird_embedded";
    case Engine::FirebirdForcedWrites:
      return "firebird_embedded_forced_writes";
    case Engine::FirebirdServer:
      return "firebird_server";
    case Engine::Postgresql:
      return "postgresql";
  }
  return "?";
}

bool is_firebird(Engine engine) {
  return engine == Engine::Firebird || engine == Engine::FirebirdForcedWrites || engine == Engine::FirebirdServer;
}

bool is_server(Engine engine) { return engine == Engine::FirebirdServer || engine == Engine::Postgresql; }

bool is_durable(Engine engine) {
  return engine == Engine::SqliteFileSynced || engine == Engine::FirebirdForcedWrites;
}

bool engine_available(Engine engine, std::string* reason) {
  try {
    if (engine == Engine::FirebirdServer) test::firebird_server_target("x");
    if (engine == Engine::Postgresql) {
      test::postgresql_test_target();
      postgresql::load_api();
    } else if (is_firebird(engine)) {
      firebird::load_api();
    } else {
      sqlite::load_api();
    }
    return true;
  } catch (const DatabaseError& error) {
    *reason = error.what();
    return false;
  }
}

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path()) {}

ScratchDir::ScratchDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "kovo-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  for (const std::string& target : postgresql_databases_) {
    try {
      test::drop_postgresql_database(target);
    } catch (const DatabaseError&) {
      // The server's own folder goes when it stops.
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::postgresql_database(const char* side) const {
  std::string name = "kovo_bench_" + path_.filename().string().substr(11) + "_" + side;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  postgresql_databases_.push_back(test::create_postgresql_database(name));
  return postgresql_databases_.back();
}

void run_all(Connection& connection, const std::vector<std::string>& statements) {
  connection.begin();
  for (const std::string& sql : statements) connection.execute(sql);
  connection.commit();
}

void run_all(RawEngine& engine, const std::vector<std::string>& statements) {
  engine.begin();
  for (const std::string& sql : statements) engine.execute(sql);
  engine.commit();
}

std::unique_ptr<Connection> library_database(Engine engine, const ScratchDir& dir) {
  std::unique_ptr<Connection> connection;
  if (is_firebird(engine)) {
    // Attached afresh, as the baseline is, rather than kept from creation.
    const std::string target = firebird_target(engine, dir, "library");
    new_firebird(engine, target);
    connection = open_connection(target);
  } else if (engine == Engine::Postgresql) {
    connection = open_connection(dir.postgresql_database("library"));
    run_all(*connection, split_statements(schema_text(engine)));
  } else {
    connection = open_connection(engine == Engine::SqliteMemory
                                     ? std::string("sqlite::memory:")
                                     : "sqlite:" + file_of(engine, dir, "library").string());
    if (engine == Engine::SqliteFile) connection->execute(kNoSync);
    run_all(*connection, split_statements(schema_text(engine)));
  }
  run_all(*connection, seed_statements());
  return connection;
}

std::unique_ptr<RawEngine> raw_database(Engine engine, const ScratchDir& dir) {
  std::unique_ptr<RawEngine> raw;
  if (is_firebird(engine)) {
    const std::string target = firebird_target(engine, dir, "baseline");
    new_firebird(engine, target);
    raw = raw_firebird(target.substr(std::string_view("firebird:").size()));
  } else if (engine == Engine::Postgresql) {
    raw = raw_postgresql_simple(dir.postgresql_database("baseline"));
    run_all(*raw, split_statements(schema_text(engine)));
  } else {
    raw = raw_sqlite(engine == Engine::SqliteMemory ? std::string(":memory:")
                                                     : file_of(engine, dir, "baseline").string());
    if (engine == Engine::SqliteFile) raw->execute(kNoSync);
    run_all(*raw, split_statements(schema_text(engine)));
  }
  run_all(*raw, seed_statements());
  return raw;
}

}  // namespace kovo::bench
