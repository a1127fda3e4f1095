// The texts of 64-bit hosts: the layout a host states (or Delphi's by
// default), counts changed with locked operations of their own width, a
// constant's -1 in that width, and the header of a text the library makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "host64_library.h"

namespace kovo::test64 {
namespace {

// The host's heap: blocks it made are freed; a free of anything else (a text
// the test owns, freed by mistake) is only recorded.
std::set<void*> allocated;
std::set<void*> freed_foreign;
void* host_allocate(std::int32_t size) {
  void* block = std::malloc(static_cast<std::size_t>(size));
  allocated.insert(block);
  return block;
}
void host_free(void* block) {
  if (allocated.erase(block)) {
    std::free(block);
  } else {
    freed_foreign.insert(block);
  }
}

std::string characters(const HostTexts& texts, HostText text) {
  return std::string(text, static_cast<std::size_t>(texts.length_of(text)));
}

TEST(Host64Texts, FreePascalsHeaderWithSixtyFourBitCounts) {
  const Exports& kovo = host_library();
  ASSERT_EQ(kovo.definir_alocador(host_allocate, host_free), 1);
  ASSERT_EQ(kovo.definir_formato_texto(24, 1252), 1);
  EXPECT_EQ(kovo.definir_formato_texto(24, 1252), 0) << "stated twice";

  HostTexts texts(24);
  // 2^32 - 1: negative if read as 32 bits (a constant), counted in 64.
  HostText origem = texts.make("SP", 0xFFFFFFFFll);
  HostText destino = texts.make("RJ", -1);
  HostText sittrib = texts.make("102", 7);
  // 2^32 + 1: its low half reaches zero if decremented as 32 bits.
  char* held = texts.make_always("9999", 0x100000001ll);
  char* variable = held;

  kovo.retorna_cfop_vendas(texts.make("S"), nullptr, origem, destino, sittrib, texts.make("S"),
                           nullptr, nullptr, &variable);

  EXPECT_EQ(texts.count_of(origem), 0xFFFFFFFFll);
  EXPECT_EQ(texts.count_of(destino), -1);
  EXPECT_EQ(texts.count_of(sittrib), 7);
  EXPECT_EQ(texts.count_of(held), 0x100000000ll) << "the old result lost one reference";
  EXPECT_TRUE(freed_foreign.empty()) << "a text still referenced was freed";

  ASSERT_NE(variable, held);
  EXPECT_EQ(characters(texts, variable), "6108");
  EXPECT_EQ(variable[4], '\0');
  EXPECT_EQ(texts.count_of(variable), 1);
  EXPECT_EQ(texts.code_page_of(variable), 1252);
  EXPECT_EQ(texts.element_size_of(variable), 1);
  EXPECT_EQ(texts.padding_of(variable), 0u);
  EXPECT_EQ(allocated.count(variable - 24), 1u) << "made through the host's allocator";

  kovo.liberar_texto(variable);
  EXPECT_TRUE(allocated.empty()) << "the last reference frees the text";
  EXPECT_TRUE(freed_foreign.empty());
}

TEST(Host64Texts, DelphisHeaderWhenNothingIsStated) {
  const Exports& kovo = host_library();
  ASSERT_EQ(kovo.definir_alocador(host_allocate, host_free), 1);
  HostTexts texts(16);
  HostText destino = texts.make("SP", 3);
  char* variable = nullptr;
  kovo.retorna_cfop_vendas(texts.make("S", -1), nullptr, texts.make("SP", -1), destino,
                           texts.make("102"), nullptr, texts.make("949"), nullptr, &variable);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(characters(texts, variable), "5949");
  EXPECT_EQ(texts.count_of(destino), 3);
  EXPECT_EQ(texts.count_of(variable), 1);
  EXPECT_EQ(texts.code_page_of(variable), 1252);
  EXPECT_EQ(texts.element_size_of(variable), 1);
  EXPECT_EQ(texts.padding_of(variable), 0u);
  kovo.liberar_texto(variable);
  EXPECT_EQ(kovo.definir_formato_texto(24, 1252), 0) << "settled by the first text";
}

TEST(Host64Texts, OnlyTheHeadersOfSixtyFourBitCompilersAreTaken) {
  const Exports& kovo = host_library();
  struct Case {
    std::int32_t header_bytes;
    std::uint32_t code_page;
  };
  for (const Case refused : {Case{8, 0}, Case{12, 1252}, Case{20, 1252}, Case{32, 1252},
                             Case{-16, 1252}, Case{16, 0x10000}, Case{24, 0xFFFFFFFFu}}) {
    EXPECT_EQ(kovo.definir_formato_texto(refused.header_bytes, refused.code_page), 0)
        << refused.header_bytes << " bytes, code page " << refused.code_page;
  }
  ASSERT_EQ(kovo.definir_alocador(host_allocate, host_free), 1);
  EXPECT_EQ(kovo.definir_formato_texto(16, 65001), 1);
  EXPECT_EQ(kovo.definir_formato_texto(24, 1252), 0) << "a second statement";

  HostTexts texts(16);
  char* variable = nullptr;
  kovo.retorna_cfop_vendas(texts.make("N"), nullptr, texts.make("SP"), texts.make("SP"),
                           texts.make("00"), nullptr, nullptr, nullptr, &variable);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(texts.code_page_of(variable), 65001) << "the stated code page";
  kovo.liberar_texto(variable);
}

}  // namespace
}  // namespace kovo::test64
