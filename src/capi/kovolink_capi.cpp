// The C interface over the operations. Every entry point catches
// everything: a C caller (or another language's FFI) cannot unwind a C++
// exception, so each failure becomes a kovo_result and a message.
#include "kovolink.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "args.h"
#include "capi/c_texts.h"
#include "conversions/windows1252.h"
#include "drivers/host_target.h"
#include "host_connection/host_connection.h"
#include "call_frame/error_report.h"
#include "call_frame/library_call.h"
#include "operations.h"
#include "sql/connection.h"
#include "sql/database_error.h"
#include "trace/shared_trace.h"

struct kovo_connection {
  std::unique_ptr<kovo::Connection> engine;

  explicit kovo_connection(std::unique_ptr<kovo::Connection> opened) : engine(std::move(opened)) {}
};

namespace {

using kovo::capi::set_error;

kovo_result fail(char** errptr, kovo_result result, std::string_view message) noexcept {
  set_error(errptr, message);
  return result;
}

kovo_result result_of(kovo::CallFailureKind kind) noexcept {
  switch (kind) {
    case kovo::CallFailureKind::none:
      return KOVO_OK;
    case kovo::CallFailureKind::database:
      return KOVO_DATABASE_ERROR;
    case kovo::CallFailureKind::busy:
      return KOVO_BUSY;
    case kovo::CallFailureKind::other:
      break;
  }
  return KOVO_ERROR;
}

// Runs `body` as one call of the library on `connection` (which may be
// null): every exception becomes this call's failure, and the call's
// failure (an operation's reported database error included) its result and
// message. Nested calls, from a report hook or a host routine, keep theirs.
template <typename Body>
kovo_result guarded(const kovo_connection* connection, char** errptr, Body&& body) noexcept {
  kovo::LibraryCall call(connection);
  try {
    if (kovo::closing(connection)) {
      throw std::logic_error("the connection is closed (kovo_close was called during a call on it)");
    }
    body();
  } catch (const kovo::DatabaseError& error) {
    call.fail(error.busy() ? kovo::CallFailureKind::busy : kovo::CallFailureKind::database, error.what());
  } catch (const std::bad_alloc&) {
    call.fail(kovo::CallFailureKind::other, "out of memory");
  } catch (const std::exception& error) {
    // The library's own texts are UTF-8 in its source; a DatabaseError's
    // are Windows-1252 already.
    call.fail(kovo::CallFailureKind::other, kovo::windows1252_from_any(error.what()));
  } catch (...) {
    call.fail(kovo::CallFailureKind::other, "unknown failure");
  }
  if (!call.failed()) return KOVO_OK;
  return fail(errptr, result_of(call.failure().kind), call.failure().message);
}

kovo::Connection& engine_of(kovo_connection* connection) {
  if (connection == nullptr) throw std::invalid_argument("no connection (NULL)");
  return *connection->engine;
}

std::string_view text(const char* value) { return value == nullptr ? std::string_view{} : value; }
std::int32_t convert(std::int32_t value) { return value; }
double convert(double value) { return value; }
std::string_view convert(const char* value) { return text(value); }

#define KOVO_COPY_FIELD(kind, name) out.name = convert(in.name);

kovo::NotasArgs to_args(const kovo_notas& in) {
  kovo::NotasArgs out;
  KOVO_NOTAS_ARGS(KOVO_COPY_FIELD)
  return out;
}
kovo::ItensNotasArgs to_args(const kovo_itensnotas& in) {
  kovo::ItensNotasArgs out;
  KOVO_ITENSNOTAS_ARGS(KOVO_COPY_FIELD)
  return out;
}
kovo::ContasNotasArgs to_args(const kovo_contasnotas& in) {
  kovo::ContasNotasArgs out;
  KOVO_CONTASNOTAS_ARGS(KOVO_COPY_FIELD)
  return out;
}
kovo::CupomArgs to_args(const kovo_cupom& in) {
  kovo::CupomArgs out;
  KOVO_CUPOM_ARGS(KOVO_COPY_FIELD)
  return out;
}
kovo::CfopArgs to_args(const kovo_cfop& in) {
  kovo::CfopArgs out;
  KOVO_CFOP_ARGS(KOVO_COPY_FIELD)
  return out;
}

#undef KOVO_COPY_FIELD

// Runs one operation of the library on the connection. A database error
// has already been reported and turned into the operation's failure result
// by its call frame, which recorded it in this call (a header id of -1 is
// also a counter that stood at -1, so the result cannot tell).
template <typename Args, typename Operation>
kovo_result run_operation(kovo_connection* connection, const Args* args, char** errptr,
                          Operation&& operation) noexcept {
  return guarded(connection, errptr, [&] {
    kovo::Connection& engine = engine_of(connection);
    if (args == nullptr) throw std::invalid_argument("no arguments (NULL)");
    operation(&engine, to_args(*args));
  });
}

void close_now(void* handle) noexcept {
  auto* connection = static_cast<kovo_connection*>(handle);
  try {
    if (connection->engine->in_transaction()) connection->engine->rollback();
    connection->engine->close();
  } catch (...) {
    // Closing has nobody to report to; the handle is freed all the same.
  }
  delete connection;
}

}  // namespace

extern "C" {

KOVO_API kovo_connection* KOVO_CALL kovo_open(const char* target, char** errptr) {
  kovo_connection* opened = nullptr;
  guarded(nullptr, errptr, [&] {
    if (target == nullptr) throw std::invalid_argument("no target (NULL)");
    opened = new kovo_connection(kovo::with_host_trace(kovo::open_host_target(target, kovo::registration_options()), kovo::engine_target(target)));
  });
  return opened;
}

KOVO_API kovo_connection* KOVO_CALL kovo_open_host(const kovo_host_connection* host, char** errptr) {
  kovo_connection* opened = nullptr;
  guarded(nullptr, errptr, [&] { opened = new kovo_connection(kovo::with_host_trace(kovo::host_connection(host), {})); });
  return opened;
}

KOVO_API void KOVO_CALL kovo_close(kovo_connection* connection) {
  if (connection == nullptr) return;
  // From inside a call on this connection (a report hook, a host routine)
  // the close waits for that call to return.
  if (kovo::close_after_calls(connection, &close_now, connection)) return;
  close_now(connection);
}

KOVO_API kovo_result KOVO_CALL kovo_begin(kovo_connection* connection, char** errptr) {
  return guarded(connection, errptr, [&] { engine_of(connection).begin(); });
}

KOVO_API kovo_result KOVO_CALL kovo_commit(kovo_connection* connection, char** errptr) {
  // A connection lost at the commit leaves its outcome unknown: the server
  // may have committed before the answer was lost.
  bool outcome_unknown = false;
  const kovo_result result = guarded(connection, errptr, [&] {
    try {
      engine_of(connection).commit();
    } catch (const kovo::DatabaseError& error) {
      outcome_unknown = error.lost();
      throw;
    }
  });
  return outcome_unknown && result != KOVO_OK ? KOVO_OUTCOME_UNKNOWN : result;
}

KOVO_API kovo_result KOVO_CALL kovo_rollback(kovo_connection* connection, char** errptr) {
  return guarded(connection, errptr, [&] { engine_of(connection).rollback(); });
}

KOVO_API kovo_result KOVO_CALL kovo_set_trace(const char* path, int64_t limit, char** errptr) {
  return guarded(nullptr, errptr, [&] {
    if (limit < 0) throw std::invalid_argument("a trace file's limit cannot be negative");
    kovo::set_host_trace(path == nullptr ? std::string() : kovo::engine_target(path), limit);
  });
}

KOVO_API kovo_result KOVO_CALL kovo_notas_incluir(kovo_connection* connection, const kovo_notas* nota,
                                        int32_t* idnota, char** errptr) {
  std::int32_t id = -1;
  const kovo_result result =
      run_operation(connection, nota, errptr, [&](kovo::Connection* c, const kovo::NotasArgs& a) {
        // An invoice whose id the host cannot learn could never get its
        // items: refused before anything is written.
        if (idnota == nullptr) throw std::invalid_argument("no place for the invoice id (idnota is NULL)");
        id = kovo::incluir_notas(c, a);
      });
  if (idnota != nullptr) *idnota = result == KOVO_OK ? id : -1;
  return result;
}

KOVO_API kovo_result KOVO_CALL kovo_itensnotas_incluir(kovo_connection* connection,
                                             const kovo_itensnotas* item, char** errptr) {
  return run_operation(connection, item, errptr, [](kovo::Connection* c, const kovo::ItensNotasArgs& a) {
    kovo::incluir_itensnotas(c, a);
  });
}

KOVO_API kovo_result KOVO_CALL kovo_contasnotas_incluir(kovo_connection* connection,
                                              const kovo_contasnotas* parcela, char** errptr) {
  return run_operation(connection, parcela, errptr,
                       [](kovo::Connection* c, const kovo::ContasNotasArgs& a) {
                         kovo::incluir_contasnotas(c, a);
                       });
}

KOVO_API kovo_result KOVO_CALL kovo_cupom_incluir(kovo_connection* connection, const kovo_cupom* cupom,
                                        char** errptr) {
  return run_operation(connection, cupom, errptr, [](kovo::Connection* c, const kovo::CupomArgs& a) {
    kovo::incluir_cupom(c, a);
  });
}

KOVO_API size_t KOVO_CALL kovo_cfop_vendas(const kovo_cfop* args, char* buffer, size_t size) {
  try {
    const std::string cfop = kovo::retorna_cfop_vendas(args == nullptr ? kovo::CfopArgs{} : to_args(*args));
    if (buffer != nullptr && size > 0) {
      const std::size_t copied = cfop.size() < size ? cfop.size() : size - 1;
      std::memcpy(buffer, cfop.data(), copied);
      buffer[copied] = '\0';
    }
    return cfop.size();
  } catch (...) {
    // Only an allocation can fail here; report an empty code.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
}

KOVO_API void KOVO_CALL kovo_free(void* pointer) { std::free(pointer); }

}  // extern "C"
