#include <cstdio>

#include "drivers/dynamic_library.h"
#include "drivers/firebird_api.h"
#include "drivers/postgresql_api.h"
#include "drivers/sqlite_api.h"
#include "site/site_checks.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

std::string library_of(Engine engine) {
  switch (engine) {
    case Engine::Sqlite: return sqlite::library_name();
    case Engine::Firebird: return firebird::library_name();
    case Engine::Postgresql: break;
  }
  return postgresql::library_name();
}

// The version the library reports of itself; empty when it has no such
// export.
std::string version_of(const DynamicLibrary& library, Engine engine) {
  try {
    switch (engine) {
      case Engine::Sqlite: {
        const char* (*libversion)() = library.function("sqlite3_libversion");
        return "SQLite " + std::string(libversion());
      }
      case Engine::Firebird: {
        void(KOVO_FB_CALL * client_version)(char*) = library.function("isc_get_client_version");
        char text[256] = {};
        client_version(text);
        return text;
      }
      case Engine::Postgresql: {
        int (*lib_version)() = library.function("PQlibVersion");
        const int number = lib_version();
        // 160002 is 16.2; before 10, 90624 is 9.6.24.
        return "libpq " + (number >= 100000 ? std::to_string(number / 10000) + "." + std::to_string(number % 10000)
                                            : std::to_string(number / 10000) + "." +
                                                  std::to_string(number / 100 % 100) + "." +
                                                  std::to_string(number % 100));
      }
    }
  } catch (const DatabaseError&) {
  }
  return {};
}

}  // namespace

Finding client_library_finding(Engine engine) {
  const std::string name = library_of(engine);
  try {
    const DynamicLibrary library(name);
    const std::string version = version_of(library, engine);
    return {"client library", Verdict::ok, name + (version.empty() ? "" : " (" + version + ")"), ""};
  } catch (const DatabaseError& error) {
    return {"client library", Verdict::failure, error.what(),
            "install the engine's client library of this program's bitness (a 32-bit ERP needs the 32-bit "
            "library) where the system looks for libraries, or beside the program"};
  }
}

}  // namespace kovo
