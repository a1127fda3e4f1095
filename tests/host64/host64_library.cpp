#include "host64_library.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace kovo::test64 {
namespace {

template <typename T>
void find(void* library, const char* name, T& function) {
  void* address = dlsym(library, name);
  if (!address) throw std::runtime_error(std::string("no export ") + name);
  function = reinterpret_cast<T>(address);
}

Exports load() {
  void* library = dlopen(KOVO_HOST64_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(std::string("cannot load: ") + dlerror());
  Exports e{};
  find(library, "kovo_incluir_notas", e.incluir_notas);
  find(library, "kovo_incluir_itensnotas", e.incluir_itensnotas);
  find(library, "kovo_incluir_contasnotas", e.incluir_contasnotas);
  find(library, "kovo_incluir_cupom", e.incluir_cupom);
  find(library, "kovo_retorna_cfop_vendas", e.retorna_cfop_vendas);
  find(library, "kovo_definir_alocador", e.definir_alocador);
  find(library, "kovo_abrir_conexao", e.abrir_conexao);
  find(library, "kovo_fechar_conexao", e.fechar_conexao);
  find(library, "kovo_iniciar_transacao", e.iniciar_transacao);
  find(library, "kovo_confirmar_transacao", e.confirmar_transacao);
  find(library, "kovo_desfazer_transacao", e.desfazer_transacao);
  find(library, "kovo_definir_relatorio_erro", e.definir_relatorio_erro);
  find(library, "kovo_definir_excecao", e.definir_excecao);
  find(library, "kovo_liberar_texto", e.liberar_texto);
  find(library, "kovo_conexao_host", e.conexao_host);
  find(library, "kovo_definir_formato_texto", e.definir_formato_texto);
  find(library, "kovo_ultima_falha", e.ultima_falha);
  return e;
}

}  // namespace

const Exports& host_library() {
  static const Exports exports = load();
  return exports;
}

char* HostTexts::make_always(std::string_view characters, std::int64_t count) {
  std::vector<char>& block = blocks_.emplace_back(header_bytes_ + characters.size() + 1, '\0');
  char* text = block.data() + header_bytes_;
  const std::uint16_t code_page_and_size[2] = {1252, 1};
  if (header_bytes_ == 24) {
    std::memcpy(block.data(), code_page_and_size, 4);
    const std::int64_t fields[2] = {count, static_cast<std::int64_t>(characters.size())};
    std::memcpy(text - 16, fields, 16);
  } else {
    std::memcpy(block.data() + 4, code_page_and_size, 4);
    const std::int32_t fields[2] = {static_cast<std::int32_t>(count),
                                    static_cast<std::int32_t>(characters.size())};
    std::memcpy(text - 8, fields, 8);
  }
  std::memcpy(text, characters.data(), characters.size());
  return text;
}

HostText HostTexts::make(std::string_view characters, std::int64_t count) {
  return characters.empty() ? nullptr : make_always(characters, count);
}

std::int64_t HostTexts::count_of(HostText text) const {
  if (header_bytes_ == 24) {
    std::int64_t count;
    std::memcpy(&count, text - 16, 8);
    return count;
  }
  std::int32_t count;
  std::memcpy(&count, text - 8, 4);
  return count;
}

std::int64_t HostTexts::length_of(HostText text) const {
  if (header_bytes_ == 24) {
    std::int64_t length;
    std::memcpy(&length, text - 8, 8);
    return length;
  }
  std::int32_t length;
  std::memcpy(&length, text - 4, 4);
  return length;
}

std::uint16_t HostTexts::code_page_of(HostText text) const {
  std::uint16_t value;
  std::memcpy(&value, text - header_bytes_ + (header_bytes_ == 16 ? 4 : 0), 2);
  return value;
}

std::uint16_t HostTexts::element_size_of(HostText text) const {
  std::uint16_t value;
  std::memcpy(&value, text - header_bytes_ + (header_bytes_ == 16 ? 6 : 2), 2);
  return value;
}

std::uint32_t HostTexts::padding_of(HostText text) const {
  std::uint32_t value;
  std::memcpy(&value, text - header_bytes_ + (header_bytes_ == 16 ? 0 : 4), 4);
  return value;
}

}  // namespace kovo::test64
