// The test servers that scripts/servers/with-servers.sh starts, as the
// environment names them; shared by the test engines and the benchmarks.
//   KOVO_TEST_FIREBIRD_SERVER  "firebird://HOST:PORT/?user=..&password=..": a
//                              database path goes before the "?"
//   KOVO_TEST_POSTGRESQL       "postgresql://USER:PASSWORD@HOST:PORT/DB", a user
//                              allowed to create databases
// Each function throws DatabaseError when its variable is unset.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kovo::test {

// The target of the database file `file` on the Firebird test server (a
// path of this machine: the server runs here).
std::string firebird_server_target(const std::filesystem::path& file);

// The target of the database `name` on the PostgreSQL test server, with
// the user and password of KOVO_TEST_POSTGRESQL (its own database when
// `name` is empty).
std::string postgresql_test_target(std::string_view name = {});

// Creates the empty database `name` on the PostgreSQL test server, in
// WIN1252 so that every byte of a text is kept, and returns its target.
std::string create_postgresql_database(std::string_view name);

// Drops the database that `target` opens, ending the sessions still open
// on it.
void drop_postgresql_database(const std::string& target);

}  // namespace kovo::test
