// A host that registered no allocator: the library knows no heap of the
// host's (no ShareMem here), so making a text fails with the boundary's
// exception, asking for one, and no text of the host's is ever freed (the C
// runtime's free on it would abort or corrupt the host). Registering
// afterwards still works. (No allocator environment in this program.)
#include <gtest/gtest.h>

#include <string>

#include "boundary_checks.h"
#include "host_library.h"
#include "host_texts.h"

namespace {

HostArguments cfop_arguments(HostTexts& texts, char** cfop) {
  HostArguments arguments;
  arguments.text(texts.make("S")).word(0).text(texts.make("SP")).text(texts.make("SP"));
  arguments.text(texts.make("102")).text(nullptr).text(nullptr).text(nullptr).word(pointer_word(cfop));
  return arguments;
}

TEST(DefaultAllocator, NoneRegisteredFailsAndLeavesTheHostsTextsAlone) {
  // A routine missing: refused, and nothing is settled by it.
  EXPECT_FALSE(boolean_result(
      call_extra("kovo_definir_alocador", function_word(&recording_allocate), 0)));

  HostTexts texts;
  char* const held = const_cast<char*>(texts.make("5949"));  // the variable's text, the host's
  char* cfop = held;
  RaisedFailure failure;
  ASSERT_TRUE(call_export_expecting_failure("kovo_retorna_cfop_vendas", cfop_arguments(texts, &cfop),
                                            failure));
  EXPECT_EQ(failure.code, 0xE04B4F56u);
  EXPECT_NE(failure.message.find("kovo_definir_alocador"), std::string::npos) << failure.message;
  EXPECT_EQ(cfop, held);
  EXPECT_EQ(HostTexts::count(held), 1);
  EXPECT_EQ(HostTexts::characters(held), "5949");

  // Giving a text back is refused the same way, the text untouched.
  ASSERT_TRUE(call_export_expecting_failure("kovo_liberar_texto", HostArguments().word(pointer_word(held)),
                                            failure));
  EXPECT_NE(failure.message.find("kovo_definir_alocador"), std::string::npos) << failure.message;
  EXPECT_EQ(HostTexts::count(held), 1);

  // Registration still works, and from then on the texts come from it.
  EXPECT_TRUE(boolean_result(call_extra("kovo_definir_alocador", function_word(&recording_allocate),
                                        function_word(&recording_free))));
  cfop = nullptr;
  expect_clean_return(call_export("kovo_retorna_cfop_vendas", cfop_arguments(texts, &cfop)), 24);
  ASSERT_NE(cfop, nullptr);
  EXPECT_EQ(HostTexts::characters(cfop), "5102");
  ASSERT_EQ(allocated_blocks().size(), 1u);
  call_extra("kovo_liberar_texto", pointer_word(cfop));
  EXPECT_EQ(freed_blocks(), allocated_blocks());
}

// A layout that does not exist is refused whenever it comes; a real one is
// refused once the library has made a text in the default 8-byte layout
// (on the allocator registered here, the host stating nothing else).
TEST(DefaultTextLayout, ItsOwnUntilAHostStatesOneAndNotAfterATextWasMade) {
  struct Case {
    std::uint32_t header;
    std::uint32_t code_page;
  };
  for (const Case c : {Case{10, 0}, Case{8, 1252}, Case{12, 0x10000}, Case{0, 0}}) {
    SCOPED_TRACE(c.header);
    EXPECT_FALSE(boolean_result(call_extra("kovo_definir_formato_texto", c.header, c.code_page)));
  }

  ASSERT_TRUE(boolean_result(call_extra("kovo_definir_alocador", function_word(&recording_allocate),
                                         function_word(&recording_free))));
  HostTexts texts;
  char* cfop = nullptr;
  HostArguments arguments;
  arguments.text(texts.make("S")).word(0).text(texts.make("SP")).text(texts.make("SP"));
  arguments.text(texts.make("102")).text(nullptr).text(nullptr).text(nullptr).word(pointer_word(&cfop));
  expect_clean_return(call_export("kovo_retorna_cfop_vendas", arguments), 24);
  ASSERT_NE(cfop, nullptr);
  EXPECT_EQ(HostTexts::characters(cfop), "5102");

  for (const Case c : {Case{12, 1252}, Case{8, 0}}) {
    SCOPED_TRACE(c.header);
    EXPECT_FALSE(boolean_result(call_extra("kovo_definir_formato_texto", c.header, c.code_page)));
  }
  call_extra("kovo_liberar_texto", pointer_word(cfop));
  ASSERT_EQ(freed_blocks().size(), 1u);
  EXPECT_EQ(freed_blocks()[0], cfop - 8) << "the default layout's block starts 8 bytes before";
}

}  // namespace
