// The host-facing extras after the five exports, in the 32-bit register
// convention: each entry unpacks its registers and calls the extra of
// host_extras.h.
#include <cstdint>

#include "interface/host/host_entry.h"
#include "interface/host/host_extras.h"

namespace kovo::host {
namespace {

template <typename T>
T from_word(std::uint32_t word) {
  return reinterpret_cast<T>(static_cast<std::uintptr_t>(word));
}

std::uint32_t to_word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace
}  // namespace kovo::host

using namespace kovo;
using namespace kovo::host;

// EAX allocate, EDX free; Boolean.
std::uint32_t kovo_host_definir_alocador(KOVO_HOST_ENTRY_ARGS) {
  (void)ecx;
  (void)stack;
  return definir_alocador(from_word<HostAllocate>(eax), from_word<HostFree>(edx)) ? 1 : 0;
}

// EAX target text; the connection or nil.
std::uint32_t kovo_host_abrir_conexao(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  return to_word(abrir_conexao(from_word<HostText>(eax)));
}

// EAX connection; Boolean each.
std::uint32_t kovo_host_fechar_conexao(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  return fechar_conexao(from_word<Connection*>(eax)) ? 1 : 0;
}

std::uint32_t kovo_host_iniciar_transacao(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  return iniciar_transacao(from_word<Connection*>(eax)) ? 1 : 0;
}

std::uint32_t kovo_host_confirmar_transacao(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  return confirmar_transacao(from_word<Connection*>(eax)) ? 1 : 0;
}

std::uint32_t kovo_host_desfazer_transacao(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  return desfazer_transacao(from_word<Connection*>(eax)) ? 1 : 0;
}

// EAX: the report procedure, or nil.
std::uint32_t kovo_host_definir_relatorio_erro(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  definir_relatorio_erro(from_word<HostReportHook>(eax));
  return 0;
}

// EAX: the failure procedure, or nil.
std::uint32_t kovo_host_definir_excecao(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  definir_excecao(from_word<RaiseHook>(eax));
  return 0;
}

// EAX text.
std::uint32_t kovo_host_liberar_texto(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  liberar_texto(from_word<HostText>(eax));
  return 0;
}

// EAX: the record of the host's routines; the connection or nil.
std::uint32_t kovo_host_conexao_host(KOVO_HOST_ENTRY_ARGS) {
  (void)edx;
  (void)ecx;
  (void)stack;
  return to_word(conexao_host(from_word<const kovo_host_connection*>(eax)));
}

// EAX header bytes (8 or 12), EDX code page (12 only); Boolean.
std::uint32_t kovo_host_definir_formato_texto(KOVO_HOST_ENTRY_ARGS) {
  (void)ecx;
  (void)stack;
  return definir_formato_texto(static_cast<std::int32_t>(eax), edx) ? 1 : 0;
}

// EAX, EDX: where the message's address and length go; the kind.
// EAX path, EDX limit; Boolean.
std::uint32_t kovo_host_definir_trace(KOVO_HOST_ENTRY_ARGS) {
  (void)ecx;
  (void)stack;
  return definir_trace(from_word<HostText>(eax), static_cast<std::int32_t>(edx)) ? 1 : 0;
}

std::uint32_t kovo_host_ultima_falha(KOVO_HOST_ENTRY_ARGS) {
  (void)ecx;
  (void)stack;
  return ultima_falha(from_word<const char**>(eax), from_word<std::int32_t*>(edx));
}
