// The 12-byte text layout of Delphi 2009 and later and of Free Pascal, stated
// by the host at start-up together with its allocator: the CFOP text comes
// back with the host's code page and element size before its count and
// length, and every text the library frees (its own, and the one the
// host's variable held) is freed at the start of its 12-byte block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "boundary_checks.h"
#include "host_library.h"
#include "host_texts.h"

namespace {

constexpr std::uint32_t kCodePage = 1252;

class StateTheTwelveByteLayout : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(boolean_result(call_extra("kovo_definir_alocador", function_word(&recording_allocate),
                                          function_word(&recording_free))));
    const HostCallFrame stated = call_extra("kovo_definir_formato_texto", 12, kCodePage);
    expect_clean_return(stated, 0);
    ASSERT_TRUE(boolean_result(stated));
  }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new StateTheTwelveByteLayout);

bool was_freed(const void* block) {
  return std::find(freed_blocks().begin(), freed_blocks().end(), block) != freed_blocks().end();
}

std::uint16_t half_word(const char* at) {
  std::uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A text of the host's own, in the 12-byte layout, on the recording heap.
char* twelve_byte_text(std::string_view characters, std::int32_t count) {
  auto* block = static_cast<char*>(recording_allocate(static_cast<std::int32_t>(12 + characters.size() + 1)));
  const std::uint16_t code_page_and_size[2] = {kCodePage, 1};
  std::memcpy(block, code_page_and_size, 4);
  return lay_out_host_text(block + 4, characters, count);
}

TEST(TwelveByteLayout, TheCfopTextCarriesTheHostsHeaderAndReplacesTheOldText) {
  HostTexts texts;
  char* old = twelve_byte_text("1234", 1);
  char* cfop = old;
  HostArguments arguments;
  arguments.text(texts.make("S")).word(0).text(texts.make("SP")).text(texts.make("RJ"));
  arguments.text(texts.make("102")).text(texts.constant("S")).text(nullptr).text(nullptr);
  arguments.word(pointer_word(&cfop));
  expect_clean_return(call_export("kovo_retorna_cfop_vendas", arguments), 24);

  EXPECT_TRUE(was_freed(old - 12)) << "the old text's block starts 12 bytes before it";
  ASSERT_NE(cfop, old);
  const auto& made = allocated_blocks();
  EXPECT_NE(std::find(made.begin(), made.end(), cfop - 12), made.end());
  EXPECT_EQ(half_word(cfop - 12), kCodePage);
  EXPECT_EQ(half_word(cfop - 10), 1) << "element size";
  EXPECT_EQ(HostTexts::count(cfop), 1);
  EXPECT_EQ(HostTexts::characters(cfop), "6108");  // length at -4, zero byte after

  call_extra("kovo_liberar_texto", pointer_word(cfop));
  EXPECT_TRUE(was_freed(cfop - 12));
}

TEST(TwelveByteLayout, IsStatedOnceOnly) {
  for (const auto& [header, code_page] : {std::pair{12u, kCodePage}, std::pair{8u, 0u}}) {
    SCOPED_TRACE(header);
    const HostCallFrame again = call_extra("kovo_definir_formato_texto", header, code_page);
    expect_clean_return(again, 0);
    EXPECT_FALSE(boolean_result(again));
  }
}

}  // namespace
