// The few functions of libpq, PostgreSQL's C client library, that the
// driver uses, declared here and bound at run time, so that no libpq header
// or import library is needed to build (the Windows build has neither).
#pragma once

#include <memory>
#include <string>

#include "drivers/dynamic_library.h"

namespace kovo::postgresql {

struct Conn;    // PGconn
struct Result;  // PGresult
using Oid = unsigned int;

// ConnStatusType
inline constexpr int kConnectionOk = 0;
// ExecStatusType
inline constexpr int kCommandOk = 1;
inline constexpr int kTuplesOk = 2;
inline constexpr int kFatalError = 7;
// PGTransactionStatusType
inline constexpr int kTransactionIdle = 0;
inline constexpr int kTransactionFailed = 3;  // PQTRANS_INERROR
// Fields of an error result
inline constexpr int kFieldSqlState = 'C';
inline constexpr int kFieldMessage = 'M';
inline constexpr int kFieldDetail = 'D';

// Type oids of the columns read as numbers
inline constexpr Oid kInt8 = 20;
inline constexpr Oid kInt2 = 21;
inline constexpr Oid kInt4 = 23;
inline constexpr Oid kFloat4 = 700;
inline constexpr Oid kFloat8 = 701;
inline constexpr Oid kNumeric = 1700;

using NoticeProcessor = void (*)(void* arg, const char* message);

struct Api {
  explicit Api(std::string library_name);

  DynamicLibrary library;
  Conn* (*connectdb)(const char* conninfo);
  Conn* (*connectdb_params)(const char* const* keywords, const char* const* values, int expand_dbname);
  int (*status)(const Conn* conn);
  const char* (*error_message)(const Conn* conn);
  void (*finish)(Conn* conn);
  NoticeProcessor (*set_notice_processor)(Conn* conn, NoticeProcessor processor, void* arg);
  int (*transaction_status)(const Conn* conn);
  int (*backend_pid)(const Conn* conn);
  Result* (*exec)(Conn* conn, const char* query);
  int (*send_query)(Conn* conn, const char* query);
  Result* (*get_result)(Conn* conn);
  int (*set_nonblocking)(Conn* conn, int on);
  int (*flush)(Conn* conn);
  int (*socket)(const Conn* conn);
  int (*consume_input)(Conn* conn);
  int (*is_busy)(Conn* conn);
  int (*result_status)(const Result* result);
  const char* (*result_error_field)(const Result* result, int field);
  void (*clear)(Result* result);
  int (*ntuples)(const Result* result);
  int (*nfields)(const Result* result);
  const char* (*fname)(const Result* result, int field);
  Oid (*ftype)(const Result* result, int field);
  int (*getisnull)(const Result* result, int row, int field);
  const char* (*getvalue)(const Result* result, int row, int field);
  int (*getlength)(const Result* result, int row, int field);
};

// The library the next connection loads: "libpq.so.5" on Linux,
// "libpq.dll" on Windows. Set it before opening connections.
std::string library_name();
void set_library_name(std::string name);

// The loaded library, shared by every connection and never unloaded (see
// kept_library.h: libpq initialises its TLS library once per process).
// Throws DatabaseError when the library or one of its functions is missing.
std::shared_ptr<const Api> load_api();

}  // namespace kovo::postgresql
