#include "drivers/firebird_api.h"

#include <utility>

#include "conversions/windows1252.h"
#include "drivers/kept_library.h"
#include "drivers/utf8_names.h"
#include "sql/database_error.h"

namespace kovo::firebird {

namespace {

#ifdef _WIN32
constexpr const char* kDefaultLibrary = "fbclient.dll";
#else
constexpr const char* kDefaultLibrary = "libfbclient.so.2";
#endif

KeptLibrary<Api>& client() {
  static auto* kept = new KeptLibrary<Api>(kDefaultLibrary);
  return *kept;
}

}  // namespace

Api::Api(std::string library_name)
    : library(std::move(library_name)),
      attach_database(library.function("isc_attach_database")),
      create_database(library.function("isc_create_database")),
      detach_database(library.function("isc_detach_database")),
      database_info(library.function("isc_database_info")),
      drop_database(library.function("isc_drop_database")),
      start_multiple(library.function("isc_start_multiple")),
      commit_transaction(library.function("isc_commit_transaction")),
      rollback_transaction(library.function("isc_rollback_transaction")),
      dsql_allocate_statement(
          library.function("isc_dsql_allocate_statement")),
      dsql_prepare(library.function("isc_dsql_prepare")),
      dsql_describe(library.function("isc_dsql_describe")),
      dsql_sql_info(library.function("isc_dsql_sql_info")),
      dsql_execute(library.function("isc_dsql_execute")),
      dsql_execute2(library.function("isc_dsql_execute2")),
      dsql_execute_immediate(library.function("isc_dsql_execute_immediate")),
      dsql_fetch(library.function("isc_dsql_fetch")),
      dsql_free_statement(library.function("isc_dsql_free_statement")),
      open_blob2(library.function("isc_open_blob2")),
      get_segment(library.function("isc_get_segment")),
      close_blob(library.function("isc_close_blob")),
      interpret(library.function("fb_interpret")),
      cancel_operation(library.function("fb_cancel_operation")) {}

std::string library_name() { return client().name(); }

void set_library_name(std::string name) { client().set_name(std::move(name)); }

std::shared_ptr<const Api> load_api() {
  // The client may make its name converters as it loads.
  const Utf8Names names;
  return client().load();
}

std::string error_text(const Api& api, const Status* status) {
  std::string text;
  const Status* cursor = status;
  char line[1024];
  while (api.interpret(line, sizeof line, &cursor) > 0) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  if (text.empty()) text = "Firebird error " + std::to_string(status[1]);
  // The connection's texts are Windows-1252, but a file name the client
  // quotes is UTF-8.
  return windows1252_from_any(text);
}

// Whether the status vector holds any error code `wanted` accepts.
template <typename Wanted>
bool has_code(const Status* status, Wanted&& wanted) {
  for (int i = 0; i + 1 < kStatusLength && status[i] != kArgEnd;) {
    const Status type = status[i];
    if (type == kArgGds && wanted(status[i + 1])) return true;
    // Every argument is a type and one word, but a counted text, which has two.
    i += type == kArgCstring ? 3 : 2;
  }
  return false;
}

DatabaseError::Kind kind_of_status(const Status* status) {
  const bool conflict = has_code(status, [](Status code) {
    return code == kDeadlock || code == kLockConflict || code == kUpdateConflict || code == kLockTimeout;
  });
  if (conflict) return DatabaseError::Kind::busy;
  const bool lost = has_code(status, [](Status code) {
    return code == kConnectionLost || code == kNetworkError || code == kNetworkReadError ||
           code == kNetworkWriteError || code == kLostDbConnection || code == kAttachmentShutdown;
  });
  return lost ? DatabaseError::Kind::lost : DatabaseError::Kind::other;
}

void check(const Api& api, const Status* status) {
  if (failed(status)) throw DatabaseError(error_text(api, status), kind_of_status(status));
}

}  // namespace kovo::firebird
