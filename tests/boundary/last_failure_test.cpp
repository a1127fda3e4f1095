// kovo_ultima_falha: the outcome of the calling thread's last call, which
// a host that sees only a failure result (or its own exception) asks for to
// tell a lock conflict it may retry from any other failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "database_fixture.h"

namespace {

struct LastFailure {
  std::uint32_t kind = 99;
  std::string message;
};

LastFailure last_failure() {
  const char* text = nullptr;
  std::int32_t length = -1;
  const HostCallFrame frame =
      call_extra("kovo_ultima_falha", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&text)),
                 static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&length)));
  expect_clean_return(frame, 0);
  LastFailure failure;
  failure.kind = frame.result;
  EXPECT_NE(text, nullptr);
  EXPECT_GE(length, 0);
  if (text && length >= 0) {
    failure.message.assign(text, static_cast<std::size_t>(length));
    EXPECT_EQ(text[length], '\0');
  }
  return failure;
}

bool coupon_link(DatabaseFixture& db) {
  const PreparedCall cupom = prepare_call(kCupomArguments, db.connection(), db.texts());
  return boolean_result(call_export("kovo_incluir_cupom", cupom.arguments));
}

TEST(LastFailure, EachKindWithItsMessage) {
  DatabaseFixture db;
  EXPECT_TRUE(coupon_link(db));
  LastFailure failure = last_failure();
  EXPECT_EQ(failure.kind, 0u);
  EXPECT_EQ(failure.message, "");

  // A database error: the report's own message.
  db.probe().exec("DROP TABLE CUPOM_NFE");
  EXPECT_FALSE(coupon_link(db));
  failure = last_failure();
  EXPECT_EQ(failure.kind, 1u);
  EXPECT_NE(failure.message.find("no such table: CUPOM_NFE"), std::string::npos) << failure.message;
  ASSERT_EQ(shown_reports().size(), 1u);
  EXPECT_NE(shown_reports()[0].text.find(failure.message), std::string::npos);
  // Asking again changes nothing; the next call starts afresh.
  EXPECT_EQ(last_failure().kind, 1u);
  EXPECT_TRUE(boolean_result(call_extra("kovo_iniciar_transacao", db.connection())));
  EXPECT_EQ(last_failure().kind, 0u);
  EXPECT_TRUE(boolean_result(call_extra("kovo_desfazer_transacao", db.connection())));

  // Another failure: the message the host's handler received.
  db.probe().exec("DELETE FROM PARAMETROS");
  const PreparedCall notas = prepare_call(kNotasArguments, db.connection(), db.texts());
  RaisedFailure raised;
  ASSERT_TRUE(call_export_expecting_failure("kovo_incluir_notas", notas.arguments, raised));
  failure = last_failure();
  EXPECT_EQ(failure.kind, 3u);
  EXPECT_EQ(failure.message, raised.message);
}

// Another connection holds SQLite's write lock: once the busy timeout has
// passed, the transaction's start fails busy.
TEST(LastFailure, AnotherConnectionsLockIsBusy) {
  DatabaseFixture db;
  db.probe().exec("BEGIN IMMEDIATE");
  EXPECT_FALSE(boolean_result(call_extra("kovo_iniciar_transacao", db.connection())));
  const LastFailure failure = last_failure();
  EXPECT_EQ(failure.kind, 2u);
  EXPECT_NE(failure.message.find("database is locked"), std::string::npos) << failure.message;
  db.probe().exec("ROLLBACK");
}

}  // namespace
