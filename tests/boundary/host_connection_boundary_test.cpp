// kovo_conexao_host through the register convention: a host keeps its own
// SQLite connection and transaction and hands the library the record of
// its stdcall routines; the four database exports then write inside the
// host's transaction, the host's failures come back as the report with the
// host's message, and the transaction extras and closing leave the host's
// connection alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boundary_checks.h"
#include "export_arguments.h"
#include "host_library.h"
#include "host_texts.h"
#include "sqlite_host.h"
#include "sqlite_probe.h"

namespace {

// The host: its connection, opened by the library's first statement, and
// the record it handed over.
class HostFixture {
 public:
  HostFixture() {
    path_ = dir_.path() + "/nfe.db";
    SqliteProbe(path_).exec(read_file(KOVO_SOURCE_DIR "/schema/sqlite.sql"));
    sqlite_host_init(&host_, path_.c_str());
    record_ = sqlite_host_record(&host_);
    install_report_recorder();
    const HostCallFrame made = call_extra("kovo_conexao_host", pointer_word(&record_));
    expect_clean_return(made, 0);
    connection_ = made.result;
    if (!connection_) ADD_FAILURE() << "kovo_conexao_host gave nil";
    record_.context = nullptr;  // the library took a copy
  }
  ~HostFixture() {
    if (connection_) {
      EXPECT_TRUE(boolean_result(call_extra("kovo_fechar_conexao", connection_)));
    }
    sqlite_host_disconnect(&host_);
  }

  std::uint32_t connection() const { return connection_; }
  sqlite_host& host() { return host_; }
  HostTexts& texts() { return texts_; }
  void exec(const char* sql) { ASSERT_EQ(sqlite_host_exec(&host_, sql), 0) << host_.message; }
  long long rows(const std::string& table) {
    return sqlite_host_number(&host_, ("SELECT COUNT(*) FROM " + table).c_str());
  }

 private:
  TempDir dir_;
  std::string path_;
  sqlite_host host_{};
  kovo_host_connection record_{};
  HostTexts texts_;
  std::uint32_t connection_ = 0;
};

struct ExportCase {
  const char* name;
  const std::vector<ArgumentColumn>* arguments;
  const char* table;
  std::uint32_t stack_bytes;
  std::uint32_t result_mask;  // AL for the Boolean exports, EAX for the id
  std::uint32_t failure;
};

const ExportCase kExports[] = {
    {"kovo_incluir_cupom", &kCupomArguments, "CUPOM_NFE", 4, 0xFF, 0},
    {"kovo_incluir_contasnotas", &kContasNotasArguments, "CONTASNOTAS", 16, 0xFF, 0},
    {"kovo_incluir_itensnotas", &kItensNotasArguments, "ITENSNOTAS", 352, 0xFF, 0},
    {"kovo_incluir_notas", &kNotasArguments, "NOTAS", 476, 0xFFFFFFFF, 0xFFFFFFFF},
};

void PrintTo(const ExportCase& e, std::ostream* out) { *out << e.name; }

class EachExportOnTheHostsConnection : public ::testing::TestWithParam<ExportCase> {};

// The connection handed over closed is opened by the first statement,
// through the host's open routine, once. Then: visible inside the host's
// transaction, gone after its rollback, there after its commit; every
// result the library opened closed again; every text's count restored.
TEST_P(EachExportOnTheHostsConnection, WritesInsideTheHostsTransaction) {
  const ExportCase& e = GetParam();
  const std::string table = e.table;
  HostFixture db;
  const PreparedCall call = prepare_call(*e.arguments, db.connection(), db.texts());
  const auto expect_success = [&] {
    const HostCallFrame frame = call_export(e.name, call.arguments);
    expect_clean_return(frame, e.stack_bytes);
    EXPECT_EQ(frame.result & e.result_mask, 1u);  // true, or invoice id 1
  };

  ASSERT_EQ(db.host().db, nullptr);
  expect_success();
  EXPECT_EQ(db.host().opens, 1);
  EXPECT_EQ(db.rows(table), 1);
  db.exec(
      "DELETE FROM NOTAS; DELETE FROM ITENSNOTAS; DELETE FROM CONTASNOTAS; DELETE FROM CUPOM_NFE;"
      "UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = 1");

  for (const char* end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    db.exec("BEGIN IMMEDIATE");
    expect_success();
    EXPECT_EQ(db.rows(table), 1);
    EXPECT_TRUE(sqlite_host_in_transaction(&db.host()));
    db.exec(end);
    EXPECT_EQ(db.rows(table), std::string(end) == "COMMIT" ? 1 : 0);
  }
  EXPECT_EQ(db.host().opens, 1);
  EXPECT_EQ(db.host().open_results, 0);
  EXPECT_TRUE(shown_reports().empty());
  for (const auto& passed : call.texts) {
    if (passed.text) {
      EXPECT_EQ(HostTexts::count(passed.text), passed.count);
    }
  }
}

// The host's database refuses the statement: the report carries the host's
// message, the export its failure result.
TEST_P(EachExportOnTheHostsConnection, TheHostsFailureIsReportedWithItsMessage) {
  const ExportCase& e = GetParam();
  HostFixture db;
  db.exec(("DROP TABLE " + std::string(e.table)).c_str());
  const PreparedCall call = prepare_call(*e.arguments, db.connection(), db.texts());
  const HostCallFrame frame = call_export(e.name, call.arguments);
  expect_clean_return(frame, e.stack_bytes);
  EXPECT_EQ(frame.result & e.result_mask, e.failure);
  ASSERT_EQ(shown_reports().size(), 1u);
  EXPECT_NE(shown_reports()[0].text.find("\r\n\r\nno such table: " + std::string(e.table) +
                                         "\r\n\r\nVerifique e tente novamente!"),
            std::string::npos)
      << shown_reports()[0].text;
  EXPECT_EQ(db.host().open_results, 0);
}

INSTANTIATE_TEST_SUITE_P(Boundary, EachExportOnTheHostsConnection, ::testing::ValuesIn(kExports),
                         [](const auto& param_info) { return std::string(param_info.param.table); });

// The transaction is the host's: the extras refuse, with the report; closing
// frees the library's wrapper and leaves the host's connection and
// transaction as they were.
TEST(HostConnectionExtras, TransactionExtrasRefuseAndClosingLeavesTheHostsConnection) {
  auto db = std::make_unique<HostFixture>();
  db->exec("BEGIN IMMEDIATE");
  for (const char* extra :
       {"kovo_iniciar_transacao", "kovo_confirmar_transacao", "kovo_desfazer_transacao"}) {
    SCOPED_TRACE(extra);
    shown_reports().clear();
    const HostCallFrame frame = call_extra(extra, db->connection());
    expect_clean_return(frame, 0);
    EXPECT_FALSE(boolean_result(frame));
    ASSERT_EQ(shown_reports().size(), 1u);
    EXPECT_NE(shown_reports()[0].text.find("the host's transaction"), std::string::npos)
        << shown_reports()[0].text;
    EXPECT_TRUE(sqlite_host_in_transaction(&db->host()));
  }
  // The fixture's kovo_fechar_conexao runs here; the host's side stays.
  sqlite_host host = db->host();
  db->host().db = nullptr;  // the fixture must not disconnect it
  db.reset();
  ASSERT_NE(host.db, nullptr);
  EXPECT_TRUE(sqlite_host_in_transaction(&host));
  EXPECT_EQ(sqlite_host_exec(&host, "ROLLBACK"), 0);
  sqlite_host_disconnect(&host);
}

// A record the library cannot use gives nil and the report.
TEST(HostConnectionExtras, AnUnusableRecordIsReported) {
  install_report_recorder();
  sqlite_host host{};
  kovo_host_connection small = sqlite_host_record(&host);
  small.size = 12;
  kovo_host_connection no_close = sqlite_host_record(&host);
  no_close.close = nullptr;
  const std::pair<const kovo_host_connection*, const char*> cases[] = {
      {nullptr, "no record"},
      {&small, "the record's size is 12, expected at least 32"},
      {&no_close, "no close routine"},
  };
  for (const auto& [record, message] : cases) {
    SCOPED_TRACE(message);
    shown_reports().clear();
    const HostCallFrame frame = call_extra("kovo_conexao_host", pointer_word(record));
    expect_clean_return(frame, 0);
    EXPECT_EQ(frame.result, 0u);
    ASSERT_EQ(shown_reports().size(), 1u);
    EXPECT_NE(shown_reports()[0].text.find(message), std::string::npos) << shown_reports()[0].text;
  }
}

// A host routine that closes the connection it is serving: refused with the
// report, the export finishes on the live connection, and the host closes
// it afterwards as usual.
struct ClosingHost {
  sqlite_host host{};
  kovo_host_connection inner{};
  std::uint32_t connection = 0;
  bool tried = false;
  bool closed = true;
  std::vector<std::string> reports_then;

  static ClosingHost* serving;  // the record's context stays the sqlite_host
  static unsigned char KOVO_CALLBACK execute(void* context, const char* sql, std::int32_t length) {
    ClosingHost& self = *serving;
    if (!self.tried) {
      self.tried = true;
      const HostCallFrame frame = call_extra("kovo_fechar_conexao", self.connection);
      expect_clean_return(frame, 0);
      self.closed = boolean_result(frame);
      for (const auto& report : shown_reports()) self.reports_then.push_back(report.text);
    }
    return self.inner.execute(context, sql, length);
  }
};
ClosingHost* ClosingHost::serving = nullptr;

TEST(HostConnectionExtras, ARoutineCannotCloseTheConnectionItServes) {
  TempDir dir;
  const std::string path = dir.path() + "/nfe.db";
  SqliteProbe(path).exec(read_file(KOVO_SOURCE_DIR "/schema/sqlite.sql"));
  install_report_recorder();
  ClosingHost closing;
  sqlite_host_init(&closing.host, path.c_str());
  closing.inner = sqlite_host_record(&closing.host);
  kovo_host_connection record = closing.inner;
  record.execute = &ClosingHost::execute;
  ClosingHost::serving = &closing;
  const HostCallFrame made = call_extra("kovo_conexao_host", pointer_word(&record));
  expect_clean_return(made, 0);
  ASSERT_NE(made.result, 0u);
  closing.connection = made.result;

  HostTexts texts;
  const PreparedCall call = prepare_call(kContasNotasArguments, closing.connection, texts);
  const HostCallFrame frame = call_export("kovo_incluir_contasnotas", call.arguments);
  expect_clean_return(frame, 16);
  EXPECT_EQ(frame.result & 0xFF, 1u) << "the export's statement ran";
  EXPECT_TRUE(closing.tried);
  EXPECT_FALSE(closing.closed);
  ASSERT_EQ(closing.reports_then.size(), 1u);
  EXPECT_NE(closing.reports_then[0].find("cannot be closed while a call of kovolink on it has not returned"),
            std::string::npos)
      << closing.reports_then[0];
  EXPECT_EQ(sqlite_host_number(&closing.host, "SELECT COUNT(*) FROM CONTASNOTAS"), 1);
  EXPECT_TRUE(boolean_result(call_extra("kovo_fechar_conexao", closing.connection)));
  sqlite_host_disconnect(&closing.host);
}

}  // namespace
