// libkovolink_host.so for x86-64 as a 64-bit Pascal host sees it: loaded by
// file name, its exports called through their own types (the platform's one
// convention), over texts laid out as the host's compiler lays them out.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "kovolink.h"

namespace kovo::test64 {

using HostText = const char*;
using HostINT = std::int32_t;
using HostTEXT = HostText;
using HostAMOUNT = double;
using HostDATE = double;
using Boolean = unsigned char;

#define KOVO_TEST64_PARAMETER(kind, name) , kovo::test64::Host##kind
using NotasFn = std::int32_t (*)(void* KOVO_NOTAS_ARGS(KOVO_TEST64_PARAMETER));
using ItensNotasFn = Boolean (*)(void* KOVO_ITENSNOTAS_ARGS(KOVO_TEST64_PARAMETER));
using ContasNotasFn = Boolean (*)(void* KOVO_CONTASNOTAS_ARGS(KOVO_TEST64_PARAMETER));
using CupomFn = Boolean (*)(void* KOVO_CUPOM_ARGS(KOVO_TEST64_PARAMETER));
using CfopFn = void (*)(HostText, const void*, HostText, HostText, HostText, HostText, HostText,
                        HostText, char**);
using AllocateFn = void* (*)(std::int32_t);
using FreeFn = void (*)(void*);
using ReportFn = void (*)(const char*, const char*);

struct Exports {
  NotasFn incluir_notas;
  ItensNotasFn incluir_itensnotas;
  ContasNotasFn incluir_contasnotas;
  CupomFn incluir_cupom;
  CfopFn retorna_cfop_vendas;
  Boolean (*definir_alocador)(AllocateFn, FreeFn);
  void* (*abrir_conexao)(HostText);
  Boolean (*fechar_conexao)(void*);
  Boolean (*iniciar_transacao)(void*);
  Boolean (*confirmar_transacao)(void*);
  Boolean (*desfazer_transacao)(void*);
  void (*definir_relatorio_erro)(ReportFn);
  void (*definir_excecao)(void (*)(std::uint32_t, const char*, std::int32_t));
  void (*liberar_texto)(HostText);
  void* (*conexao_host)(const kovo_host_connection*);
  Boolean (*definir_formato_texto)(std::int32_t, std::uint32_t);
  std::int32_t (*ultima_falha)(const char**, std::int32_t*);
};

// The library under test, loaded once per process.
const Exports& host_library();

// Texts in one of the 64-bit layouts: 16 bytes (Delphi: 4 of padding, code
// page, element size, 32-bit count, 32-bit length) or 24 (Free Pascal: code
// page, element size, 4 of padding, 64-bit count, 64-bit length). Owned here.
class HostTexts {
 public:
  explicit HostTexts(int header_bytes) : header_bytes_(header_bytes) {}
  // A text with this count (-1: a constant); nil for the empty text.
  HostText make(std::string_view characters, std::int64_t count = 1);
  // The same, never nil.
  char* make_always(std::string_view characters, std::int64_t count);

  std::int64_t count_of(HostText text) const;
  std::int64_t length_of(HostText text) const;
  std::uint16_t code_page_of(HostText text) const;
  std::uint16_t element_size_of(HostText text) const;
  // The header's padding bytes, which must be zero in a text the library made.
  std::uint32_t padding_of(HostText text) const;

 private:
  int header_bytes_;
  std::deque<std::vector<char>> blocks_;
};

}  // namespace kovo::test64
