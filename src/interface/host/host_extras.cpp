#include "interface/host/host_extras.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "drivers/host_target.h"
#include "host_connection/host_connection.h"
#include "call_frame/call_failure.h"
#include "call_frame/call_frame.h"
#include "call_frame/error_report.h"
#include "call_frame/library_call.h"
#include "interface/host/text_layout.h"
#include "interface/host/x87_environment.h"
#include "operations.h"
#include "sql/database_error.h"
#include "trace/shared_trace.h"

namespace kovo::host {
namespace {

Connection& existing(Connection* connection) {
  if (!connection) throw DatabaseError("SQLConnection property required for this operation");
  return *connection;
}

// Database failures of the extras are reported like those of the exports.
template <typename Result, typename Body>
Result reported(Result failure, Body&& body) noexcept {
  return guarded([&]() -> Result {
    X87Environment x87;
    LibraryCall call;
    return run_in_call_frame(kTagQuorbis, failure, nullptr, body);
  });
}

void forward_report(void* context, const char* caption, const char* text) {
  reinterpret_cast<HostReportHook>(reinterpret_cast<std::uintptr_t>(context))(caption, text);
}

}  // namespace

bool definir_alocador(HostAllocate allocate, HostFree release) noexcept {
  return register_text_allocator(allocate, release);
}

Connection* abrir_conexao(HostText target) noexcept {
  return reported<Connection*>(nullptr, [&]() -> Connection* {
    BorrowedTexts<1> texts;
    const std::string_view text = texts.borrow(target);
    return with_host_trace(open_host_target(text, registration_options()), engine_target(text)).release();
  });
}

// Refused (reported, the connection kept) from inside a call on the same
// connection: a routine of the host's connection or a report hook would
// pull it from under that call.
bool fechar_conexao(Connection* connection) noexcept {
  return reported(false, [&] {
    if (in_call_on(connection)) {
      throw DatabaseError(
          "The connection cannot be closed while a call of kovolink on it has not returned; "
          "close it after that call");
    }
    const std::unique_ptr<Connection> owned(connection);
    if (owned) owned->close();
    return true;
  });
}

bool iniciar_transacao(Connection* connection) noexcept {
  return reported(false, [&] {
    existing(connection).begin();
    return true;
  });
}

bool confirmar_transacao(Connection* connection) noexcept {
  return reported(false, [&] {
    existing(connection).commit();
    return true;
  });
}

bool desfazer_transacao(Connection* connection) noexcept {
  return reported(false, [&] {
    existing(connection).rollback();
    return true;
  });
}

void definir_relatorio_erro(HostReportHook hook) noexcept {
  if (hook) {
    set_error_report_hook(&forward_report,
                          reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(hook)));
  } else {
    set_error_report_hook(nullptr, nullptr);
  }
}

void definir_excecao(RaiseHook hook) noexcept { set_raise_hook(hook); }

void liberar_texto(HostText text) noexcept {
  guarded([&] {
    if (text && !text_allocator_known()) throw NoTextAllocator();
    release_text(text);
  });
}

Connection* conexao_host(const kovo_host_connection* record) noexcept {
  return reported<Connection*>(nullptr,
                               [&]() -> Connection* { return with_host_trace(host_connection(record), {}).release(); });
}

bool definir_trace(HostText path, std::int32_t limit) noexcept {
  return reported(false, [&] {
    BorrowedTexts<1> texts;
    try {
      set_host_trace(engine_target(texts.borrow(path)), limit);
    } catch (const TraceRefused& refused) {
      throw DatabaseError(refused.what());
    }
    return true;
  });
}

bool definir_formato_texto(std::int32_t header_bytes, std::uint32_t code_page) noexcept {
  return state_text_layout(header_bytes, code_page);
}

std::uint32_t ultima_falha(const char** message, std::int32_t* length) noexcept {
  const std::string_view text = last_call_failure_message();
  if (message) *message = text.data();
  if (length) *length = static_cast<std::int32_t>(text.size());
  return static_cast<std::uint32_t>(last_call_failure_kind());
}

}  // namespace kovo::host
