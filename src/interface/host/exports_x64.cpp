// The exports for 64-bit hosts (Delphi Win64, Free Pascal x86-64). x86-64
// has one calling convention per platform, which the compiler speaks
// itself: Microsoft x64 on Windows (four arguments in RCX/RDX/R8/R9 or
// XMM0-3, the rest on the stack above 32 bytes of shadow space), System V
// on Linux (six integer and eight floating registers). Integers stay 32
// bits, amounts and dates are doubles, texts, connections and routines are
// pointers; a Boolean comes back in AL, an integer in EAX. The argument
// lists are those of kovolink_args.h, behind the connection.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "args.h"
#include "call_frame/library_call.h"
#include "interface/host/host_extras.h"
#include "interface/host/host_failure.h"
#include "interface/host/host_text.h"
#include "interface/host/x87_environment.h"
#include "operations.h"

#if defined(_WIN32)
// Exported by name and ordinal through kovolink.def.
#define KOVO_HOST_EXPORT extern "C"
#else
#define KOVO_HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using kovo::Connection;
using kovo::host::HostText;

namespace kovo::host {
namespace {

using HostINT = std::int32_t;
using HostTEXT = HostText;
using HostAMOUNT = double;
using HostDATE = double;
using Boolean = unsigned char;

#define KOVO_X64_PARAMETER(kind, name) , kovo::host::Host##kind name
#define KOVO_X64_COUNT_TEXT(kind, name) +kIsText##kind
#define KOVO_X64_FILL(kind, name) args.name = take(texts, name);

inline constexpr std::size_t kIsTextINT = 0;
inline constexpr std::size_t kIsTextTEXT = 1;
inline constexpr std::size_t kIsTextAMOUNT = 0;
inline constexpr std::size_t kIsTextDATE = 0;

template <std::size_t N>
std::int32_t take(BorrowedTexts<N>&, std::int32_t value) noexcept {
  return value;
}
template <std::size_t N>
double take(BorrowedTexts<N>&, double value) noexcept {
  return value;
}
template <std::size_t N>
std::string_view take(BorrowedTexts<N>& texts, HostText text) noexcept {
  return texts.borrow(text);
}

// A database export: the host's floating-point state set aside, the texts
// borrowed, the struct filled, the operation run as one library call (its
// frame turns a database error into the report, the failure result and
// this call's failure), the texts given back.
template <typename Args, std::size_t Texts, typename Fill, typename Run>
auto database_export(const Connection* conexao, Fill&& fill, Run&& run) noexcept {
  return guarded([&] {
    X87Environment x87;
    LibraryCall call(conexao);
    BorrowedTexts<Texts> texts;
    Args args;
    fill(texts, args);
    return run(args);
  });
}

}  // namespace
}  // namespace kovo::host

using namespace kovo::host;

KOVO_HOST_EXPORT Boolean kovo_incluir_cupom(Connection* conexao KOVO_CUPOM_ARGS(KOVO_X64_PARAMETER)) {
  return database_export<kovo::CupomArgs, 0 KOVO_CUPOM_ARGS(KOVO_X64_COUNT_TEXT)>(
      conexao,
      [&](auto& texts, kovo::CupomArgs& args) { KOVO_CUPOM_ARGS(KOVO_X64_FILL) },
      [&](const kovo::CupomArgs& args) -> Boolean {
        return kovo::incluir_cupom(conexao, args) ? 1 : 0;
      });
}

KOVO_HOST_EXPORT Boolean
kovo_incluir_contasnotas(Connection* conexao KOVO_CONTASNOTAS_ARGS(KOVO_X64_PARAMETER)) {
  return database_export<kovo::ContasNotasArgs, 0 KOVO_CONTASNOTAS_ARGS(KOVO_X64_COUNT_TEXT)>(
      conexao,
      [&](auto& texts, kovo::ContasNotasArgs& args) { KOVO_CONTASNOTAS_ARGS(KOVO_X64_FILL) },
      [&](const kovo::ContasNotasArgs& args) -> Boolean {
        return kovo::incluir_contasnotas(conexao, args) ? 1 : 0;
      });
}

KOVO_HOST_EXPORT Boolean
kovo_incluir_itensnotas(Connection* conexao KOVO_ITENSNOTAS_ARGS(KOVO_X64_PARAMETER)) {
  return database_export<kovo::ItensNotasArgs, 0 KOVO_ITENSNOTAS_ARGS(KOVO_X64_COUNT_TEXT)>(
      conexao,
      [&](auto& texts, kovo::ItensNotasArgs& args) { KOVO_ITENSNOTAS_ARGS(KOVO_X64_FILL) },
      [&](const kovo::ItensNotasArgs& args) -> Boolean {
        return kovo::incluir_itensnotas(conexao, args) ? 1 : 0;
      });
}

KOVO_HOST_EXPORT std::int32_t
kovo_incluir_notas(Connection* conexao KOVO_NOTAS_ARGS(KOVO_X64_PARAMETER)) {
  return database_export<kovo::NotasArgs, 0 KOVO_NOTAS_ARGS(KOVO_X64_COUNT_TEXT)>(
      conexao,
      [&](auto& texts, kovo::NotasArgs& args) { KOVO_NOTAS_ARGS(KOVO_X64_FILL) },
      [&](const kovo::NotasArgs& args) -> std::int32_t { return kovo::incluir_notas(conexao, args); });
}

// tipoempresa, a pointer-sized value that is accepted and ignored, the other
// texts, and last the address of the host's text variable, which receives
// the CFOP (the text it held is given back).
KOVO_HOST_EXPORT void kovo_retorna_cfop_vendas(HostText tipoempresa, const void* ignorado,
                                               HostText uforigem, HostText ufdestino,
                                               HostText sittrib, HostText naocontribuinte,
                                               HostText sufixo1, HostText sufixo2,
                                               char** variable) {
  (void)ignorado;
  guarded([&] {
    X87Environment x87;
    BorrowedTexts<7> texts;
    kovo::CfopArgs args;
    args.tipoempresa = texts.borrow(tipoempresa);
    args.uforigem = texts.borrow(uforigem);
    args.ufdestino = texts.borrow(ufdestino);
    args.sittrib = texts.borrow(sittrib);
    args.naocontribuinte = texts.borrow(naocontribuinte);
    args.sufixo1 = texts.borrow(sufixo1);
    args.sufixo2 = texts.borrow(sufixo2);
    if (!variable) throw std::invalid_argument("kovo_retorna_cfop_vendas: nil result variable");
    // The new text exists before the old one goes: a failure to make it
    // leaves the host's variable as it was. The old text may also be one of
    // the arguments; the borrow keeps it alive until the call ends.
    char* fresh = make_text(kovo::retorna_cfop_vendas(args));
    char* old = *variable;
    *variable = fresh;
    release_text(old);
    return 0;
  });
}

// The extras, in the same convention.
KOVO_HOST_EXPORT Boolean kovo_definir_alocador(HostAllocate allocate, HostFree release) {
  return definir_alocador(allocate, release) ? 1 : 0;
}
KOVO_HOST_EXPORT Connection* kovo_abrir_conexao(HostText target) { return abrir_conexao(target); }
KOVO_HOST_EXPORT Boolean kovo_fechar_conexao(Connection* connection) {
  return fechar_conexao(connection) ? 1 : 0;
}
KOVO_HOST_EXPORT Boolean kovo_iniciar_transacao(Connection* connection) {
  return iniciar_transacao(connection) ? 1 : 0;
}
KOVO_HOST_EXPORT Boolean kovo_confirmar_transacao(Connection* connection) {
  return confirmar_transacao(connection) ? 1 : 0;
}
KOVO_HOST_EXPORT Boolean kovo_desfazer_transacao(Connection* connection) {
  return desfazer_transacao(connection) ? 1 : 0;
}
KOVO_HOST_EXPORT void kovo_definir_relatorio_erro(HostReportHook hook) {
  definir_relatorio_erro(hook);
}
KOVO_HOST_EXPORT void kovo_definir_excecao(RaiseHook hook) { definir_excecao(hook); }
KOVO_HOST_EXPORT void kovo_liberar_texto(HostText text) { liberar_texto(text); }
KOVO_HOST_EXPORT Connection* kovo_conexao_host(const kovo_host_connection* record) {
  return conexao_host(record);
}
// 16 (Delphi, the default) or 24 (Free Pascal) header bytes, and the code
// page written into the texts the library makes.
KOVO_HOST_EXPORT Boolean kovo_definir_formato_texto(std::int32_t header_bytes,
                                                    std::uint32_t code_page) {
  return definir_formato_texto(header_bytes, code_page) ? 1 : 0;
}

// The calling thread's last call: the kind, the message's address and length.
KOVO_HOST_EXPORT std::uint32_t kovo_ultima_falha(const char** message, std::int32_t* length) {
  return ultima_falha(message, length);
}
KOVO_HOST_EXPORT Boolean kovo_definir_trace(HostText path, std::int32_t limit) {
  return definir_trace(path, limit) ? 1 : 0;
}
