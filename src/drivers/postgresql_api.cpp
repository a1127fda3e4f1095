#include "drivers/postgresql_api.h"

#include <utility>

#include "drivers/kept_library.h"

namespace kovo::postgresql {

namespace {

#ifdef _WIN32
constexpr const char* kDefaultLibrary = "libpq.dll";
#elif defined(__APPLE__)
constexpr const char* kDefaultLibrary = "libpq.5.dylib";
#else
constexpr const char* kDefaultLibrary = "libpq.so.5";
#endif

KeptLibrary<Api>& client() {
  static auto* kept = new KeptLibrary<Api>(kDefaultLibrary);
  return *kept;
}

}  // namespace

Api::Api(std::string library_name)
    : library(std::move(library_name)),
      connectdb(library.function("PQconnectdb")),
      connectdb_params(library.function("PQconnectdbParams")),
      status(library.function("PQstatus")),
      error_message(library.function("PQerrorMessage")),
      finish(library.function("PQfinish")),
      set_notice_processor(library.function("PQsetNoticeProcessor")),
      transaction_status(library.function("PQtransactionStatus")),
      backend_pid(library.function("PQbackendPID")),
      exec(library.function("PQexec")),
      send_query(library.function("PQsendQuery")),
      get_result(library.function("PQgetResult")),
      set_nonblocking(library.function("PQsetnonblocking")),
      flush(library.function("PQflush")),
      socket(library.function("PQsocket")),
      consume_input(library.function("PQconsumeInput")),
      is_busy(library.function("PQisBusy")),
      result_status(library.function("PQresultStatus")),
      result_error_field(library.function("PQresultErrorField")),
      clear(library.function("PQclear")),
      ntuples(library.function("PQntuples")),
      nfields(library.function("PQnfields")),
      fname(library.function("PQfname")),
      ftype(library.function("PQftype")),
      getisnull(library.function("PQgetisnull")),
      getvalue(library.function("PQgetvalue")),
      getlength(library.function("PQgetlength")) {}

std::string library_name() { return client().name(); }

void set_library_name(std::string name) { client().set_name(std::move(name)); }

std::shared_ptr<const Api> load_api() { return client().load(); }

}  // namespace kovo::postgresql
