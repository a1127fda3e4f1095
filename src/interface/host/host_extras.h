// The extras beside the five exports, at their natural types: the 32-bit
// register-convention entries and the 64-bit exports both call these. Every
// one is noexcept towards its caller: a database error is reported and
// becomes the failure result, any other failure is raised to the host.
#pragma once

#include <cstdint>

#include "interface/host/host_text.h"
#include "interface/host/text_allocator.h"
#include "interface/host/host_failure.h"
#include "kovolink.h"
#include "sql/connection.h"

namespace kovo::host {

// stdcall procedure(Caption, Text: PAnsiChar) that shows a report and
// returns when it is dealt with.
using HostReportHook = void(KOVO_STDCALL*)(const char* caption, const char* text);

// Whether the routines were taken.
bool definir_alocador(HostAllocate allocate, HostFree release) noexcept;
// The connection to a target text ("sqlite:...", "firebird:..."), or null
// after a reported database error.
Connection* abrir_conexao(HostText target) noexcept;
// Closed without a database error; the connection is gone either way; null
// is ignored.
bool fechar_conexao(Connection* connection) noexcept;
bool iniciar_transacao(Connection* connection) noexcept;
bool confirmar_transacao(Connection* connection) noexcept;
bool desfazer_transacao(Connection* connection) noexcept;
// Null restores the platform's dialog.
void definir_relatorio_erro(HostReportHook hook) noexcept;
// Receives failures other than database errors and does not return; null
// restores the platform's mechanism.
void definir_excecao(RaiseHook hook) noexcept;
// Gives back one reference, freeing the text with the last.
void liberar_texto(HostText text) noexcept;
// The connection over the host's record of routines (copied), or null after
// a reported error in the record.
Connection* conexao_host(const kovo_host_connection* record) noexcept;
// Whether the text layout was taken (text_layout.h).
bool definir_formato_texto(std::int32_t header_bytes, std::uint32_t code_page) noexcept;
// The calling thread's last call: its kind (CallFailureKind: 0 none, 1 a
// database error, 2 busy, another connection's lock or update, 3 another
// failure); the message's address (zero-terminated, valid until the
// thread's next call) and length go where `message` and `length` point,
// either of which may be null. It does not count as a call itself.
// Switches the trace of every connection opened afterwards to the file
// `path` (empty or null: off), of at most `limit` bytes before its older
// half is given up (0: 16 MiB); a refused file is reported.
bool definir_trace(HostText path, std::int32_t limit) noexcept;
std::uint32_t ultima_falha(const char** message, std::int32_t* length) noexcept;

}  // namespace kovo::host
