// The four database exports called as a 64-bit host calls them, on its own
// SQLite connection: the statements they send equal, text for text, those of
// the library's operations for the same arguments; the host's MXCSR and x87
// control word (Delphi Win64's and Windows x64's, exceptions unmasked and
// 53-bit precision) are given back after every call and change no digit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host64_library.h"
#include "invoice_args.h"
#include "issuer_rows.h"
#include "operations.h"
#include "recording_connection.h"
#include "sqlite_fixture.h"
#include "sqlite_host.h"

namespace kovo::test64 {
namespace {

// The host's own connection, every statement recorded on its way.
struct RecordingHost {
  kovo_host_connection inner;
  std::vector<std::string> texts;
};
unsigned char open_routine(void* c) {
  auto* r = static_cast<RecordingHost*>(c);
  return r->inner.open(r->inner.context);
}
unsigned char execute_routine(void* c, const char* sql, std::int32_t length) {
  auto* r = static_cast<RecordingHost*>(c);
  r->texts.emplace_back(sql, static_cast<std::size_t>(length));
  return r->inner.execute(r->inner.context, sql, length);
}
unsigned char query_routine(void* c, const char* sql, std::int32_t length, void** result) {
  auto* r = static_cast<RecordingHost*>(c);
  r->texts.emplace_back(sql, static_cast<std::size_t>(length));
  return r->inner.query(r->inner.context, sql, length, result);
}
unsigned char read_routine(void* c, void* result, const char* name, std::int32_t length,
                           kovo_host_value* value) {
  auto* r = static_cast<RecordingHost*>(c);
  return r->inner.read(r->inner.context, result, name, length, value);
}
void close_routine(void* c, void* result) {
  auto* r = static_cast<RecordingHost*>(c);
  r->inner.close(r->inner.context, result);
}
void message_routine(void* c, const char** text, std::int32_t* length) {
  auto* r = static_cast<RecordingHost*>(c);
  r->inner.message(r->inner.context, text, length);
}

std::vector<std::string> reports;
void report_hook(const char*, const char* text) { reports.emplace_back(text); }

struct FloatState {
  std::uint32_t mxcsr;
  std::uint16_t x87;
  bool operator==(const FloatState&) const = default;
};
FloatState read_float_state() {
  FloatState s{};
  asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(s.mxcsr), "=m"(s.x87));
  return s;
}
void write_float_state(FloatState s) { asm volatile("ldmxcsr %0\n\tfldcw %1" : : "m"(s.mxcsr), "m"(s.x87)); }

// Delphi Win64's MXCSR ($1900: invalid operation, division by zero and
// overflow unmasked) and the x87 word Windows x64 gives a thread (53-bit
// precision), with the inexact flag already raised.
constexpr FloatState kHostState{0x1900 | 0x20, 0x027F};

// Runs `call` in the host's floating-point state and checks that it comes
// back unchanged.
template <typename Call>
auto in_host_state(Call&& call) {
  const FloatState own = read_float_state();
  write_float_state(kHostState);
  auto result = call();
  const FloatState after = read_float_state();
  write_float_state(own);
  EXPECT_EQ(after.mxcsr, kHostState.mxcsr);
  EXPECT_EQ(after.x87, kHostState.x87);
  return result;
}

class Host64Exports : public testing::TestWithParam<int> {};

TEST_P(Host64Exports, SendTheLibrarysStatementsAndGiveTheFloatingPointStateBack) {
  const int header_bytes = GetParam();
  const Exports& kovo = host_library();
  if (header_bytes == 24) {
    ASSERT_EQ(kovo.definir_formato_texto(24, 1252), 1);
  }
  kovo.definir_relatorio_erro(report_hook);

  test::TempDir dir;
  const auto host_file = dir.path() / "host.db";
  const auto reference_file = dir.path() / "reference.db";
  {
    auto seed = test::open_with_sqlite_schema(dir.sqlite_target("host.db"));
    seed_settings(*seed, test::full_settings(41));
    test::seed_lookups(*seed);
    seed->close();
  }
  std::filesystem::copy_file(host_file, reference_file);

  // The library's own operations, on the reference copy.
  auto engine = open_connection(dir.sqlite_target("reference.db"));
  test::RecordingConnection reference(*engine);
  const NotasArgs notas = test::full_header();
  const std::int32_t reference_id = incluir_notas(&reference, notas);
  ASSERT_EQ(reference_id, 41);
  ASSERT_TRUE(incluir_itensnotas(&reference, test::full_item(reference_id)));
  ASSERT_TRUE(incluir_contasnotas(&reference, test::instalment(reference_id, 1)));
  ASSERT_TRUE(incluir_cupom(&reference, test::coupon(reference_id)));

  // The same through the exports, on the host's connection.
  sqlite_host sqlite{};
  sqlite_host_init(&sqlite, host_file.c_str());
  RecordingHost recording{sqlite_host_record(&sqlite), {}};
  const kovo_host_connection record{static_cast<std::int32_t>(sizeof(kovo_host_connection)),
                                    &recording, open_routine, execute_routine, query_routine,
                                    read_routine, close_routine, message_routine};
  void* conexao = kovo.conexao_host(&record);
  ASSERT_NE(conexao, nullptr);
  HostTexts texts(header_bytes);
#define KOVO_TEST64_ARGUMENT_INT(value) (value)
#define KOVO_TEST64_ARGUMENT_AMOUNT(value) (value)
#define KOVO_TEST64_ARGUMENT_DATE(value) (value)
#define KOVO_TEST64_ARGUMENT_TEXT(value) texts.make(value, 1)
#define KOVO_TEST64_ARGUMENT(kind, name) , KOVO_TEST64_ARGUMENT_##kind(args.name)

  const std::int32_t id = in_host_state([&] {
    const NotasArgs& args = notas;
    return kovo.incluir_notas(conexao KOVO_NOTAS_ARGS(KOVO_TEST64_ARGUMENT));
  });
  EXPECT_EQ(id, reference_id);
  EXPECT_EQ(in_host_state([&] {
              const ItensNotasArgs args = test::full_item(id);
              return kovo.incluir_itensnotas(conexao KOVO_ITENSNOTAS_ARGS(KOVO_TEST64_ARGUMENT));
            }),
            1);
  EXPECT_EQ(in_host_state([&] {
              const ContasNotasArgs args = test::instalment(id, 1);
              return kovo.incluir_contasnotas(conexao KOVO_CONTASNOTAS_ARGS(KOVO_TEST64_ARGUMENT));
            }),
            1);
  EXPECT_EQ(in_host_state([&] {
              const CupomArgs args = test::coupon(id);
              return kovo.incluir_cupom(conexao KOVO_CUPOM_ARGS(KOVO_TEST64_ARGUMENT));
            }),
            1);
  EXPECT_EQ(recording.texts, reference.texts());
  EXPECT_TRUE(reports.empty());

  // A rejected statement: the report, the failure result, the state back.
  ASSERT_EQ(sqlite_host_exec(&sqlite, "DROP TABLE CUPOM_NFE"), 0);
  EXPECT_EQ(in_host_state([&] {
              const CupomArgs args = test::coupon(id);
              return kovo.incluir_cupom(conexao KOVO_CUPOM_ARGS(KOVO_TEST64_ARGUMENT));
            }),
            0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no such table: CUPOM_NFE"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[0].rfind("[e:quorbis_999999]\r\n\r\nErro retornado pelo processamento\r\n\r\n", 0), 0u);

  // No connection at all.
  EXPECT_EQ(in_host_state([&] {
              const CupomArgs args = test::coupon(id);
              return kovo.incluir_cupom(nullptr KOVO_CUPOM_ARGS(KOVO_TEST64_ARGUMENT));
            }),
            0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1].find("SQLConnection property required for this operation"), std::string::npos);

  EXPECT_EQ(kovo.fechar_conexao(conexao), 1);
  sqlite_host_disconnect(&sqlite);
}

// 16: Delphi Win64, which states nothing; 24: Free Pascal, which states it.
INSTANTIATE_TEST_SUITE_P(Layouts, Host64Exports, testing::Values(16, 24),
                         [](const testing::TestParamInfo<int>& layout) {
                           return std::to_string(layout.param) + "_byte_texts";
                         });

// A connection by target, and the transaction kept by the library for a
// host that has none of its own: rolled back, nothing stays.
TEST(Host64Connections, ATargetAndItsTransaction) {
  const Exports& kovo = host_library();
  kovo.definir_relatorio_erro(report_hook);
  test::TempDir dir;
  {
    auto seed = test::open_with_sqlite_schema(dir.sqlite_target("erp.db"));
    seed->close();
  }
  HostTexts texts(16);
  void* conexao = kovo.abrir_conexao(texts.make(dir.sqlite_target("erp.db")));
  ASSERT_NE(conexao, nullptr);
  ASSERT_EQ(kovo.iniciar_transacao(conexao), 1);
  const NotasArgs args = test::header_args();
  EXPECT_EQ(kovo.incluir_notas(conexao KOVO_NOTAS_ARGS(KOVO_TEST64_ARGUMENT)), 1);
  ASSERT_EQ(kovo.desfazer_transacao(conexao), 1);
  EXPECT_EQ(kovo.fechar_conexao(conexao), 1);
  auto check = open_connection(dir.sqlite_target("erp.db"));
  EXPECT_EQ(test::count_rows(*check, "NOTAS"), 0);
  EXPECT_EQ(test::counter(*check), 1);
  EXPECT_TRUE(reports.empty());

  EXPECT_EQ(kovo.abrir_conexao(texts.make("nosuchengine:x")), nullptr);
  EXPECT_EQ(reports.size(), 1u);
}

// A PostgreSQL server that speaks Spanish refuses a password in UTF-8,
// before the session's encoding is set: the report and the last failure
// give it in Windows-1252.
TEST(Host64Connections, AServersLocalizedMessageIsWindows1252) {
  const char* server = std::getenv("KOVO_TEST_POSTGRESQL_LOCALIZED");
  if (server == nullptr) GTEST_SKIP() << "KOVO_TEST_POSTGRESQL_LOCALIZED is unset (scripts/servers/)";
  std::string target = server;
  const std::size_t colon = target.find(':', std::string("postgresql://").size());
  target.replace(colon + 1, target.find('@') - colon - 1, "wrong");
  const Exports& kovo = host_library();
  kovo.definir_relatorio_erro(report_hook);
  reports.clear();
  HostTexts texts(16);
  EXPECT_EQ(kovo.abrir_conexao(texts.make(target)), nullptr);
  const std::string refused = "autentificaci\xF3n password fall\xF3 para el usuario \xABkovo\xBB";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(refused), std::string::npos) << reports[0];
  const char* message = nullptr;
  std::int32_t length = 0;
  kovo.ultima_falha(&message, &length);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(std::string(message, static_cast<std::size_t>(length)).find(refused), std::string::npos) << message;
}

}  // namespace
}  // namespace kovo::test64
